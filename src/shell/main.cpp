// Program entry: brings up the platform, then hands over to the front end.
int main() { return 0; }
