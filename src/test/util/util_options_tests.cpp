// Tests of the option store: command line, configuration file, getters, soft
// setters, file locations and the help layout.
#include "util/util.h"

#include "test/util/datadir_setup.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

typedef std::vector<std::string> Values;

Values MultiValues(const std::string& strName)
{
    auto it = mapMultiOptions.find(strName);
    return it == mapMultiOptions.end() ? Values() : it->second;
}

class OptionsTest : public DataDirTest
{
protected:
    // Writes "KLQCOIN.conf" and reads it into the option store.
    void ReadConf(const std::string& strContent)
    {
        dataDir.WriteFile("KLQCOIN.conf", strContent);
        ReadConfigurationFile(mapOptions, mapMultiOptions);
    }
};

} // namespace

TEST_F(OptionsTest, CommandLineNamesAndValues)
{
    dataDir.SetCommandLine({"-a=1", "-a=2", "--b=x", "-x=1=2", "-flag", "---c=3"});
    EXPECT_EQ(mapOptions["-a"], "2");
    EXPECT_EQ(MultiValues("-a"), (Values{"1", "2"}));
    EXPECT_EQ(mapOptions["-b"], "x");
    EXPECT_EQ(mapOptions["-x"], "1=2");
    EXPECT_EQ(mapOptions["-flag"], "");
    EXPECT_EQ(mapOptions["--c"], "3");
    EXPECT_FALSE(mapOptions.count("---c"));
}

TEST_F(OptionsTest, CommandLineStopsAtFirstNonOption)
{
    const char* argvFirst[] = {"klqcoind", "first", "-a=1"};
    ParseCommandLine(3, argvFirst);
    EXPECT_TRUE(mapOptions.empty());
    EXPECT_TRUE(mapMultiOptions.empty());

    const char* argvMiddle[] = {"klqcoind", "-a=1", "stray", "-b=2", "=-c"};
    ParseCommandLine(5, argvMiddle);
    EXPECT_EQ(mapOptions.size(), 1u);
    EXPECT_EQ(mapOptions["-a"], "1");

    // An argument that is only "=value" has an empty name.
    const char* argvEmptyName[] = {"klqcoind", "=x", "-a"};
    ParseCommandLine(3, argvEmptyName);
    EXPECT_TRUE(mapOptions.empty());
}

TEST_F(OptionsTest, ParseCommandLineClearsEarlierOptions)
{
    dataDir.SetCommandLine({"-a=1"});
    const char* argv[] = {"klqcoind", "-b"};
    ParseCommandLine(2, argv);
    EXPECT_FALSE(mapOptions.count("-a"));
    EXPECT_FALSE(mapMultiOptions.count("-a"));
}

TEST_F(OptionsTest, NegatedNames)
{
    struct Case {
        const char* pszArg;
        const char* pszName;
        const char* pszValue;
    } cases[] = {
        {"-nofoo", "-foo", "0"},   {"-nofoo=1", "-foo", "0"},   {"-nofoo=7", "-foo", "0"},
        {"-nofoo=0", "-foo", "1"}, {"-nofoo=abc", "-foo", "1"}, {"-no", "-no", ""},
        {"-nox", "-x", "0"},       {"--nofoo", "-foo", "0"},    {"-node=1", "-de", "0"},
    };
    for (const Case& c : cases) {
        dataDir.SetCommandLine({c.pszArg});
        EXPECT_EQ(GetOptionString(c.pszName, "absent"), c.pszValue) << c.pszArg;
        EXPECT_EQ(MultiValues(c.pszName), Values{c.pszValue}) << c.pszArg;
    }
    dataDir.SetCommandLine({"-nofoo"});
    EXPECT_FALSE(GetOptionBool("-foo", true));
}

TEST_F(OptionsTest, Getters)
{
    dataDir.SetCommandLine({"-empty", "-one=1", "-seven=7", "-zero=0", "-word=true", "-abc=abc", "-lead=  42x",
                            "-neg=-5", "-big=9000000000"});
    struct Case {
        const char* pszName;
        const char* pszString;
        int64_t nInt;
        bool fBool;
    } cases[] = {
        {"-empty", "", 0, true},        {"-one", "1", 1, true},          {"-seven", "7", 7, true},
        {"-zero", "0", 0, false},       {"-word", "true", 0, false},     {"-abc", "abc", 0, false},
        {"-lead", "  42x", 42, true},   {"-neg", "-5", -5, true},        {"-big", "9000000000", 9000000000, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetOptionString(c.pszName, "default"), c.pszString) << c.pszName;
        EXPECT_EQ(GetOptionInt(c.pszName, 99), c.nInt) << c.pszName;
        EXPECT_EQ(GetOptionBool(c.pszName, !c.fBool), c.fBool) << c.pszName;
    }
    EXPECT_EQ(GetOptionString("-absent", "default"), "default");
    EXPECT_EQ(GetOptionInt("-absent", 99), 99);
    EXPECT_TRUE(GetOptionBool("-absent", true));
    EXPECT_FALSE(GetOptionBool("-absent", false));
    // Getters never insert what they look for.
    EXPECT_FALSE(mapOptions.count("-absent"));
}

TEST_F(OptionsTest, SoftSetters)
{
    dataDir.SetCommandLine({"-listen"});
    EXPECT_FALSE(SoftSetBoolOption("-listen", false));
    EXPECT_EQ(mapOptions["-listen"], "");
    EXPECT_TRUE(SoftSetBoolOption("-upnp", false));
    EXPECT_EQ(mapOptions["-upnp"], "0");
    EXPECT_TRUE(SoftSetBoolOption("-discover", true));
    EXPECT_EQ(mapOptions["-discover"], "1");
    EXPECT_FALSE(SoftSetOption("-upnp", "1"));
    EXPECT_EQ(mapOptions["-upnp"], "0");
    // The multi-map is never touched.
    EXPECT_FALSE(mapMultiOptions.count("-upnp"));
}

TEST_F(OptionsTest, CommandLineWinsOverConfigurationFile)
{
    dataDir.SetCommandLine({"-server=0", "-addnode=a"});
    ReadConf("server=1\naddnode=b\naddnode=c\nrpcport=1\nrpcport=2\n");
    EXPECT_EQ(mapOptions["-server"], "0");
    EXPECT_EQ(MultiValues("-server"), (Values{"0", "1"}));
    EXPECT_EQ(MultiValues("-addnode"), (Values{"a", "b", "c"}));
    // Within the file the first line wins.
    EXPECT_EQ(mapOptions["-rpcport"], "1");
    EXPECT_EQ(MultiValues("-rpcport"), (Values{"1", "2"}));
}

TEST_F(OptionsTest, ConfigurationFileSyntax)
{
    ReadConf("# comment line\n"
             "\n"
             "  spaced  =  value with blanks  \n"
             "\tpass=abc#not part of it\n"
             "nodebug=1\n"
             "nolisten=0\n"
             "empty=\n"
             "[test]\n"
             "port=5\n");
    EXPECT_EQ(mapOptions["-spaced"], "value with blanks");
    EXPECT_EQ(mapOptions["-pass"], "abc");
    EXPECT_EQ(mapOptions["-debug"], "0");
    EXPECT_EQ(mapOptions["-listen"], "1");
    EXPECT_EQ(mapOptions["-empty"], "");
    EXPECT_EQ(mapOptions["-test.port"], "5");
    EXPECT_FALSE(mapOptions.count("-port"));
}

TEST_F(OptionsTest, MalformedConfigurationLineThrowsAfterEarlierLines)
{
    // The bad line is a password typed without its name: the error gives the
    // line number and must not repeat the text.
    dataDir.WriteFile("KLQCOIN.conf", "good=1\n# comment\n\nS3cretPassw0rd\nlater=2\n");
    try {
        ReadConfigurationFile(mapOptions, mapMultiOptions);
        FAIL() << "no exception";
    } catch (const ConfigurationFileError& e) {
        EXPECT_EQ(e.nLine, 4);
        EXPECT_STREQ(e.what(), "line 4 is not of the form name=value");
    }
    EXPECT_EQ(mapOptions["-good"], "1");
    EXPECT_FALSE(mapOptions.count("-later"));

    dataDir.WriteFile("KLQCOIN.conf", "=nameless\n");
    EXPECT_THROW(ReadConfigurationFile(mapOptions, mapMultiOptions), ConfigurationFileError);
}

TEST_F(OptionsTest, MissingConfigurationFileIsCreatedPrivate)
{
    fs::path pathConf = dataDir.Root() / "KLQCOIN.conf";
    ASSERT_FALSE(fs::exists(pathConf));
    mode_t maskOld = umask(022);
    ReadConfigurationFile(mapOptions, mapMultiOptions);
    umask(maskOld);
    ASSERT_TRUE(fs::is_regular_file(pathConf));
    EXPECT_EQ(fs::file_size(pathConf), 0u);
    struct stat st;
    ASSERT_EQ(stat(pathConf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OptionsTest, DatadirLineInFileTakesEffect)
{
    // No "-datadir" on the command line: the default directory under HOME is
    // computed and cached first, then the file's datadir line replaces it.
    fs::path pathOther = dataDir.Root() / "other";
    fs::create_directory(pathOther);
    std::string strConf = "-conf=" + (dataDir.Root() / "KLQCOIN.conf").string();
    const char* argv[] = {"klqcoind", strConf.c_str()};
    ParseCommandLine(2, argv);
    std::string strHomeOld = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dataDir.Root().c_str(), 1);
    ClearDataDirectoryCache();
    EXPECT_EQ(GetDataDirectory(false), dataDir.Root() / ".KLQCOIN");

    dataDir.WriteFile("KLQCOIN.conf", "datadir=" + pathOther.string() + "\n");
    ReadConfigurationFile(mapOptions, mapMultiOptions);
    EXPECT_EQ(GetDataDirectory(false), pathOther);
    EXPECT_EQ(GetDataDirectory(true), pathOther / "regtest");
    setenv("HOME", strHomeOld.c_str(), 1);
}

TEST_F(OptionsTest, FileLocations)
{
    fs::path pathNet = dataDir.Root() / "regtest";
    EXPECT_EQ(GetConfigFilePath(), dataDir.Root() / "KLQCOIN.conf");
    EXPECT_EQ(GetMasternodeConfigFilePath(), pathNet / "masternode.conf");
    EXPECT_EQ(GetPidFilePath(), pathNet / "KLQCOINd.pid");

    dataDir.SetCommandLine({"-conf=sub/my.conf", "-mnconf=mn.txt", "-pid=run/p.pid"});
    EXPECT_EQ(GetConfigFilePath(), dataDir.Root() / "sub/my.conf");
    EXPECT_EQ(GetMasternodeConfigFilePath(), pathNet / "mn.txt");
    EXPECT_EQ(GetPidFilePath(), pathNet / "run/p.pid");

    dataDir.SetCommandLine({"-conf=/etc/klq.conf", "-pid=/run/klq.pid", "-mnconf=~/mn.conf"});
    EXPECT_EQ(GetConfigFilePath(), fs::path("/etc/klq.conf"));
    EXPECT_EQ(GetPidFilePath(), fs::path("/run/klq.pid"));
    // No tilde expansion: "~" is an ordinary relative name.
    EXPECT_EQ(GetMasternodeConfigFilePath(), pathNet / "~/mn.conf");
}

TEST(OptionsHelpTest, Layout)
{
    EXPECT_EQ(FormatHelpGroup("Connection options:"), "Connection options:\n\n");
    EXPECT_EQ(FormatHelpOption("-conf=<file>", "Specify configuration file"),
              "  -conf=<file>\n       Specify configuration file\n\n");
    std::string strLong(60, 'a');
    std::string strWrapped = FormatHelpOption("-x", strLong + " " + strLong);
    EXPECT_EQ(strWrapped, "  -x\n       " + strLong + "\n       " + strLong + "\n\n");
}
