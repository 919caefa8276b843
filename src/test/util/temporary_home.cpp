// Linked into every unit-test binary: HOME points at a temporary directory
// of the process for its whole run, so that what a test logs or writes
// without a data directory of its own (the default one lies under HOME)
// never reaches the user's home. The directory goes when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct CTemporaryHome {
    std::filesystem::path path;

    CTemporaryHome()
    {
        std::error_code ec;
        std::string strTemplate = (std::filesystem::temp_directory_path(ec) / "klq-home-XXXXXX").string();
        if (mkdtemp(&strTemplate[0])) {
            path = strTemplate;
            setenv("HOME", path.c_str(), 1);
        }
    }
    ~CTemporaryHome()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

const CTemporaryHome temporaryHome;

} // namespace
