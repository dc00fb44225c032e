// One million RECT structs in an array, summed over five sweeps.
struct RECT { int left; int top; int right; int bottom; };
RECT r[1000000];
RECT t;
int i;
int sweep;
int sum = 0;
for (i = 0; i < 1000000; i++) {
    t.left = i; t.top = i + 1; t.right = i + 2; t.bottom = i + 3;
    r[i] = t;
}
for (sweep = 0; sweep < 5; sweep++) {
    for (i = 0; i < 1000000; i++) {
        t = r[i];
        sum = sum + t.left + t.top + t.right + t.bottom;
    }
}
print(sum);
