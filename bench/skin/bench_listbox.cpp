// Benchmark: list box drawing and wheel (being written).
int main() { return 0; }
