/* A PE program whose resources lie behind PADDING_BYTES of initialised data. */
__attribute__((used)) const char padding[PADDING_BYTES] = {1};
int entry(void) { return padding[0]; }
