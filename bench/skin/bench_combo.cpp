// Benchmark: drop-down first open over reopen (being written).
int main() { return 0; }
