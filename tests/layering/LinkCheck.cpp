// Linked with the whole of one library and only the libraries it names: the link fails on a call
// of that library into a layer above it (an accessor declared low and defined high), which no
// include check can see.
int main() { return 0; }
