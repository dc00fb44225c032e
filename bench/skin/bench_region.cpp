// Benchmark: region from alpha and progress drawing (being written).
int main() { return 0; }
