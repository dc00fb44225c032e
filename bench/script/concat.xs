// 100,000 single-character string concatenations.
string s = "";
int i;
for (i = 0; i < 100000; i++) {
    s = s + "x";
}
print("done");
