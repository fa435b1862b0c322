// A console program for the process runner's tests: writes all its arguments, argv[0] included, each
// followed by a NUL byte, to the file named by its first argument, and exits with the number in its second
// (0 without one). Ends with 125 when it cannot write the file.

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 125;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 125;
    bool ok = true;
    for (int i = 0; i < argc; ++i)
        ok = std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out) == std::strlen(argv[i]) + 1 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        return 125;
    return argc > 2 ? std::atoi(argv[2]) : 0;
}
