#include <cstdio>
int main() { std::puts("drivingschool " DS_VERSION); }
