int x = 1;
print("before");
x = x / 0;
print("after");
