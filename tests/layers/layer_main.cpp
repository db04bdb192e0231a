// Linked with one library layer in whole; see CMakeLists.txt.
int main() { return 0; }
