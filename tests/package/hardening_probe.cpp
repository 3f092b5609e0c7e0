// Built with the flags every target of the project gets, this program makes calls that _FORTIFY_SOURCE turns into
// their checked versions (a copy of a length known only at run time into a buffer of known size), so the package
// test can see that the checked versions are really compiled in. Tovalen's own programs leave strings and buffers
// to Qt and may make no such call at all.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    char name[64];
    const char *given = argc > 1 ? argv[1] : argv[0];
    std::size_t length = std::strlen(given);
    if (length >= sizeof name)
        length = sizeof name - 1;
    std::memcpy(name, given, length);
    name[length] = '\0';
    char line[96];
    std::snprintf(line, sizeof line, "%s\n", name);
    std::fputs(line, stdout);
    return 0;
}
