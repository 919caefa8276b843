// Linked into every unit-test binary: HOME and TMPDIR point at a temporary
// directory of the process for its whole run, so that what a test logs or
// writes without a data directory of its own (the default one lies under
// HOME) never reaches the user's home, and what it makes in the temporary
// directory (the tests' data directories) lies inside it. The directory goes
// when the process that made it ends normally. A program a test starts
// inherits both variables: a death test's child, which ends without its exit
// handlers, leaves what it made in there, and it goes with the directory; a
// forked child that exits does not take the directory away from its parent.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct CTemporaryHome {
    std::filesystem::path path;
    pid_t pidOwner = 0;

    CTemporaryHome()
    {
        std::error_code ec;
        std::string strTemplate = (std::filesystem::temp_directory_path(ec) / "klq-home-XXXXXX").string();
        if (mkdtemp(&strTemplate[0])) {
            path = strTemplate;
            pidOwner = getpid();
            setenv("HOME", path.c_str(), 1);
            setenv("TMPDIR", path.c_str(), 1);
        }
    }
    ~CTemporaryHome()
    {
        std::error_code ec;
        if (!path.empty() && getpid() == pidOwner) std::filesystem::remove_all(path, ec);
    }
};

const CTemporaryHome temporaryHome;

} // namespace
