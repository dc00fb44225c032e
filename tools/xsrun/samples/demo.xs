// A tour of the script language: structs, functions, loops, built-ins and a host function.
struct POINT { int x; int y; };
struct RECT { int left; int top; int right; int bottom; };

int Area(RECT r) {
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    return w * h;
}

int Fib(int n) {
    if (n < 2) return n;
    return Fib(n - 1) + Fib(n - 2);
}

string Repeat(string s, int n) {
    string out = "";
    int i;
    for (i = 0; i < n; i++) out = out + s;
    return out;
}

POINT Middle(RECT r) {
    POINT p;
    int sum = r.left + r.right;
    p.x = sum / 2;
    sum = r.top + r.bottom;
    p.y = sum / 2;
    p;
}

RECT box;
box.left = 10; box.top = 20; box.right = 110; box.bottom = 70;
print("area " + Area(box));
print("middle " + Middle(box));
print("fib(20) " + Fib(20));

int total = 0;
int i;
for (i = 1; i <= 10; i++) total = hostadd(total, i);
print(total);

int squares[5];
for (i = 0; i < 5; i++) squares[i] = i * i;
print("squares " + squares[1] + "," + squares[2] + "," + squares[4]);

RECT rects[3];
rects[2] = box;
print("rects[2] " + rects[2]);

print(Repeat("ab", 3));
print(strlwr("MiXeD Case"));
print(abs(-42));
print(str2int("  123xyz") + 1);
print(cos(0.0));
double d = 2.5;
print(d * 4);
for (i = 0; ; i++) { if (i * i > 50) break; }
print("first square above 50: " + i * i);
