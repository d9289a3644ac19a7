#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        if (!std::strcmp(argv[index], "--version")) {
            std::printf("VuredUvaraz %s\n", VU_VERSION);
            return 0;
        }
    }
    std::printf("VuredUvaraz %s\n", VU_VERSION);
    return 0;
}
