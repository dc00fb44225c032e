// One million calls of the runner's host function "hostadd@ii".
int s = 0;
int i;
for (i = 0; i < 1000000; i++) {
    s = hostadd(s, 1);
}
print(s);
