# Shell helpers for the scripts that build WAVE files and tracks by hand.
# Source it: . tests/support/le32.sh

# le32 N: the 4 bytes of N as a little-endian 32-bit number, on stdout.
le32() {
    printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"
    printf "\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"
}
