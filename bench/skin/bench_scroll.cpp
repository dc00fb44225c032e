// Benchmark: scroll container drag step (being written).
int main() { return 0; }
