// rsrc: lists, extracts and attaches the resources of an ELF file or a
// stand-alone resource file.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/Definitions.h"
#include "tools/FileIo.h"
#include "tools/ResourceBlock.h"
#include "tools/Values.h"

namespace {

// Command-line front end that lists, extracts or replaces resources. The entry point passes the
// arguments to a parser, which separates options from positional words, checks their number and
// calls one function per command. Each command loads its input in full before it produces output,
// and reports a problem as one line on standard error plus an exit status, which travels back up
// as the return value. Standard output is checked for errors only after the command has returned,
// so the commands themselves ignore print results.
const char* sProgram = "rsrc";

// This text is itself a printf format whose single %s receives the program name, so a literal
// percent sign added here must be doubled.
const char kUsage[] = R"(Usage: %s COMMAND ARGUMENTS

Reads and writes the resources stored after the image of an ELF file (or in a
stand-alone resource file).

Commands:
  list FILE                    one line per resource: index, type, ID, size,
                               file offset of its data, name
  extract FILE TYPE ID [-o OUT]
                               the data of the first resource with this type
                               (four characters, e.g. MIMS) and ID, raw, to
                               standard output or written whole to OUT
  attach DEFINITIONS FILE      replace FILE's resources with those the text
                               file DEFINITIONS describes; FILE is an ELF
                               file, a resource file, or new (a resource file
                               is made)
  --help                       show this help and exit
  --version                    show the version and exit

Files are written whole or not at all. Exit status: 0 on success, 1 when
writing failed, 2 for bad arguments or a bad input file.
)";

// Hands the status back unchanged so that a caller can report and leave in one statement, as in
// return Fail(2, error).
int Fail(int status, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", sProgram, message.c_str());
    return status;
}

int Usage(const std::string& message)
{
    return Fail(2, message + " (try --help)");
}

// On failure, error holds a complete message: the reader's own text is passed on as it is, while a
// format error gets the path put in front.
bool Load(const std::string& path, rsrc::Bytes* bytes, rsrc::ResourceFile* file, std::string* error)
{
    if (!rsrc::ReadFile(path, bytes, error))
        return false;
    try {
        *file = rsrc::ReadResources(bytes->data(), bytes->size());
    } catch (const rsrc::FormatError& e) {
        *error = rsrc::Printable(path) + ": " + e.what();
        return false;
    }
    return true;
}

int List(const std::string& path)
{
    rsrc::Bytes bytes;
    rsrc::ResourceFile file;
    std::string error;
    if (!Load(path, &bytes, &file, &error))
        return Fail(2, error);
    // A file with no resource block and one with an empty block give the same message, and both
    // count as success.
    if (!file.hasBlock || file.resources.empty()) {
        std::printf("%s: no resources\n", rsrc::Printable(path).c_str());
        return 0;
    }
    std::printf("%5s  %-4s  %6s  %6s  %-8s  %s\n", "index", "type", "id", "size", "offset", "name");
    for (const rsrc::Resource& r : file.resources) {
        // The offset is left-aligned in six digits after 0x, which fills the eight columns of its
        // heading: 416 prints as 0x1a0 and three spaces.
        std::printf("%5u  %-4s  %6d  %6zu  0x%-6llx  %s\n", r.index, rsrc::TypeName(r.type).c_str(), r.id,
                    r.data.size(), static_cast<unsigned long long>(r.offset),
                    rsrc::Printable(r.name).c_str());
    }
    return 0;
}

int Extract(const std::string& path, const std::string& typeText, const std::string& idText,
            const std::string& out)
{
    uint32_t type;
    if (!rsrc::ParseTypeName(typeText, &type))
        return Usage("bad TYPE '" + rsrc::Printable(typeText) + "': expected four characters (e.g. MIMS) or a 0x number");
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a good ID look bad.
    errno = 0;
    char* end = nullptr;
    long long id = std::strtoll(idText.c_str(), &end, 10);
    // The empty text needs its own test, because strtoll returns 0 for it with end at the
    // terminator, which would pass as ID 0. "12x" fails as end stops at the x, and 2147483648
    // fails the range test before the cast to int32_t below.
    if (idText.empty() || errno != 0 || *end != '\0' || id < INT32_MIN || id > INT32_MAX)
        return Usage("bad ID '" + rsrc::Printable(idText) + "': expected a whole number");

    rsrc::Bytes bytes;
    rsrc::ResourceFile file;
    std::string error;
    if (!Load(path, &bytes, &file, &error))
        return Fail(2, error);
    const rsrc::Resource* r = rsrc::FindResource(file.resources, type, static_cast<int32_t>(id));
    if (r == nullptr)
        return Fail(2, rsrc::Printable(path) + ": no resource " + rsrc::TypeName(type) + " " + idText);
    // Without -o, out is empty; that and "-" both mean standard output.
    if (!out.empty() && out != "-") {
        if (!rsrc::WriteFileAtomically(out, r->data, &error))
            return Fail(1, error);
        return 0;
    }
    // The result of fwrite is not tested here, since a failure stays recorded in the stream and
    // main finds it with ferror.
    if (!r->data.empty())
        std::fwrite(r->data.data(), 1, r->data.size(), stdout);
    return 0;
}

// Definitions are parsed and the new contents built in memory before anything is written, so a bad
// input on either side returns 2 with FILE untouched.
int Attach(const std::string& definitions, const std::string& path)
{
    std::string text;
    std::string error;
    if (!rsrc::ReadTextFile(definitions, &text, &error))
        return Fail(2, error);
    std::vector<rsrc::Resource> resources;
    try {
        resources = rsrc::ParseDefinitions(text, definitions);
    } catch (const rsrc::DefinitionError& e) {
        return Fail(2, e.what());
    }

    // FILE is rewritten where it is: a link is refused rather than followed
    // or replaced.
    rsrc::Bytes existing;
    bool exists = rsrc::FileExists(path);
    if (exists && !rsrc::ReadFile(path, &existing, &error, rsrc::ReadAs::ModuleNoFollow))
        return Fail(2, error);
    rsrc::Bytes updated;
    try {
        // A null pointer stands for a FILE that does not exist yet, as distinct from one that
        // exists but is empty. The two handlers below decide which file the message blames: FILE
        // for a format error, the definitions for an invalid argument.
        updated = rsrc::ReplaceResources(exists ? &existing : nullptr, resources);
    } catch (const rsrc::FormatError& e) {
        return Fail(2, rsrc::Printable(path) + ": " + e.what());
    } catch (const std::invalid_argument& e) {
        return Fail(2, rsrc::Printable(definitions) + ": " + e.what());
    }
    if (!rsrc::WriteFileAtomically(path, updated, &error))
        return Fail(1, error);
    return 0;
}

int Run(int argc, char** argv)
{
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = std::strrchr(argv[0], '/');
        // For /usr/bin/rsrc this points at "rsrc" inside argv[0], with no copy made.
        sProgram = slash != nullptr ? slash + 1 : argv[0];
    }
    std::vector<std::string> args;
    std::string out;
    bool haveOut = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Options are acted on in order, so help wins over mistakes that come after it, but not
        // over a bad option before it.
        if (a == "--help" || a == "-h") {
            std::printf(kUsage, sProgram);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s (Quorvels) %s\n", sProgram, QUORVELS_VERSION);
            return 0;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= argc)
                return Usage("option " + a + " needs a file name");
            // Taking the next word here keeps it from being examined as an option, so an output
            // name may begin with a dash. If -o is repeated, the last one counts.
            out = argv[++i];
            haveOut = true;
            // An empty name must stop here, because Extract would take it as no -o at all and
            // write to standard output.
            if (out.empty())
                return Usage("option -o needs a file name");
        } else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            // A lone "-" and words such as "-12" do not reach this branch, so negative IDs can be
            // given as plain arguments.
            return Usage("unknown option '" + rsrc::Printable(a) + "'");
        } else {
            args.push_back(a);
        }
    }
    if (args.empty())
        return Usage("no command given");
    const std::string& command = args[0];
    if (haveOut && command != "extract")
        return Usage("option -o belongs to extract");
    if (command == "list") {
        // The count includes the command word, so list with one FILE makes two.
        if (args.size() != 2)
            return Usage("list takes one FILE");
        return List(args[1]);
    }
    if (command == "extract") {
        if (args.size() != 4)
            return Usage("extract takes FILE TYPE ID");
        return Extract(args[1], args[2], args[3], out);
    }
    if (command == "attach") {
        if (args.size() != 3)
            return Usage("attach takes DEFINITIONS FILE");
        if (args[2] == "-")
            return Usage("attach rewrites FILE in place; '-' names no file");
        return Attach(args[1], args[2]);
    }
    return Usage("unknown command '" + rsrc::Printable(command) + "'");
}

}  // namespace

int main(int argc, char** argv)
{
    int status = Run(argc, argv);
    // Every command's output is checked here, once: a full disk or a closed
    // pipe is a failure, not a success.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int code = errno != 0 ? errno : EIO;
        // A command that has already failed keeps its own status and message. EIO stands in when
        // errno is still 0, as when an earlier write failed but this flush succeeded.
        if (status == 0)
            status = Fail(1, std::string("cannot write standard output: ") + std::strerror(code));
    }
    return status;
}
