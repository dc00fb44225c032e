// 20 million iterations of integer arithmetic.
int s = 0;
int i;
for (i = 0; i < 20000000; i++) {
    s = s + i * 3 - i / 7;
}
print(s);
