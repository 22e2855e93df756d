// The manual says which signals empty the -o file; the program's list is
// the one in io/signals, and the two must agree.
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "io/signals.hpp"

namespace {

// The number of every signal that POSIX or Linux names, by its name: a
// dictionary, not the program's list.
int number_of(const std::string &name)
{
    static const struct {
        const char *name;
        int number;
    } names[] = {
        {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},
        {"SIGQUIT", SIGQUIT},     {"SIGILL", SIGILL},
        {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},
        {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},
        {"SIGKILL", SIGKILL},     {"SIGUSR1", SIGUSR1},
        {"SIGSEGV", SIGSEGV},     {"SIGUSR2", SIGUSR2},
        {"SIGPIPE", SIGPIPE},     {"SIGALRM", SIGALRM},
        {"SIGTERM", SIGTERM},     {"SIGCHLD", SIGCHLD},
        {"SIGCONT", SIGCONT},     {"SIGSTOP", SIGSTOP},
        {"SIGTSTP", SIGTSTP},     {"SIGTTIN", SIGTTIN},
        {"SIGTTOU", SIGTTOU},     {"SIGURG", SIGURG},
        {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},
        {"SIGPROF", SIGPROF},     {"SIGVTALRM", SIGVTALRM},
        {"SIGSYS", SIGSYS},
#ifdef SIGPOLL
        {"SIGPOLL", SIGPOLL},
#endif
#ifdef SIGPWR
        {"SIGPWR", SIGPWR},
#endif
#ifdef SIGSTKFLT
        {"SIGSTKFLT", SIGSTKFLT},
#endif
    };
    for (const auto &n : names) {
        if (name == n.name)
            return n.number;
    }
    ADD_FAILURE() << "no signal is called " << name;
    return 0;
}

// The signals that `path` names between `from` and `to`, which may be
// broken across lines.
std::set<int> signals_named(const std::string &path, const std::string &from,
                            const std::string &to)
{
    std::ifstream file(path);
    const std::string text =
        std::regex_replace(std::string((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>()),
                           std::regex("\\s+"), " ");
    const auto start = text.find(from);
    const auto end = text.find(to, start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << path << " has no passage from \"" << from << "\" to \""
                      << to << "\"";
        return {};
    }
    const std::string passage = text.substr(start, end - start);
    std::set<int> numbers;
    const std::regex name("SIG[A-Z0-9]+");
    for (std::sregex_iterator it(passage.begin(), passage.end(), name), last;
         it != last; ++it) {
        // "SIGRTMIN to SIGRTMAX" names every real-time signal.
        if (it->str() == "SIGRTMIN" || it->str() == "SIGRTMAX") {
#ifdef SIGRTMIN
            for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
                numbers.insert(signal);
#endif
            continue;
        }
        numbers.insert(number_of(it->str()));
    }
    return numbers;
}

TEST(Documents, TheManualListsTheSignalsThatEmptyTheOutputAsTheProgramDoes)
{
    const auto list = ending_signals();
    const std::set<int> program(list.begin(), list.end());
    EXPECT_EQ(signals_named(ZAVRICK_SOURCE_DIR "/zavrick.1",
                            "Ended by any signal", "it first empties"),
              program);
}

} // namespace
