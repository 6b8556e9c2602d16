#include "text/file_system.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace zarnel {
namespace {

using testing::TempDir;
namespace stdfs = std::filesystem;

std::set<std::string> AllNames(FileSystem& fs, std::string_view pattern) {
  std::set<std::string> names;
  for (std::string name = fs.ListFirstName(pattern); !name.empty(); name = fs.ListNextName()) {
    EXPECT_TRUE(names.insert(name).second) << "listed twice: " << name;
  }
  return names;
}

std::string Canonical(const std::string& path) { return stdfs::canonical(path).string(); }

TEST(FileSystem, HostPathFindsComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.Write("writim.dat", "x");
  dir.Write("input/model1.inp", "x");
  FileSystem fs(dir.Path());
  const struct {
    const char* program;
    std::string host;
  } cases[] = {
      {"Writim.dat", dir / "writim.dat"},
      {"WRITIM.DAT", dir / "writim.dat"},
      {"input\\MODEL1.inp", dir / "input/model1.inp"},
      {"INPUT\\Model1.INP", dir / "input/model1.inp"},
      {"input/model1.inp", dir / "input/model1.inp"},
      {"input\\\\model1.inp", dir / "input/model1.inp"},  // empty components dropped
      // A component that is nowhere is kept as written, and so is the rest.
      {"output\\MODEL1.log", dir / "output/MODEL1.log"},
      {"Missing\\Input\\X", dir / "Missing/Input/X"},
      {"input\\..\\Writim.dat", dir / "input/../writim.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(fs.HostPath(c.program), c.host) << c.program;
}

TEST(FileSystem, HostPathPrefersExactNameThenFirstInByteOrder) {
  TempDir dir;
  dir.Write("data.txt", "lower");
  dir.Write("Data.txt", "mixed");
  dir.Write("DATA.TXT", "upper");
  FileSystem fs(dir.Path());
  EXPECT_EQ(fs.HostPath("data.txt"), dir / "data.txt");
  EXPECT_EQ(fs.HostPath("Data.txt"), dir / "Data.txt");
  EXPECT_EQ(fs.HostPath("DATA.TXT"), dir / "DATA.TXT");
  // "DATA.TXT" < "Data.txt" < "data.txt" in byte order.
  EXPECT_EQ(fs.HostPath("dATA.txt"), dir / "DATA.TXT");
}

TEST(FileSystem, ChangeDirectoryKeepsProcessDirectory) {
  TempDir dir;
  dir.Write("Input/model1.inp", "x");
  dir.Write("plain.txt", "x");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);

  FileSystem fs(dir.Path());
  EXPECT_TRUE(fs.ChangeDirectory("input"));
  EXPECT_EQ(Canonical(fs.CurrentDirectory()), Canonical(dir / "Input"));
  EXPECT_EQ(fs.HostPath("MODEL1.INP"), fs.CurrentDirectory() + "/model1.inp");

  EXPECT_TRUE(fs.ChangeDirectory("..\\"));
  EXPECT_EQ(Canonical(fs.CurrentDirectory()), Canonical(dir.Path()));

  // A missing directory, or a file, leaves the current directory as it is.
  const std::string kept = fs.CurrentDirectory();
  EXPECT_FALSE(fs.ChangeDirectory("nowhere"));
  EXPECT_FALSE(fs.ChangeDirectory("plain.txt"));
  EXPECT_EQ(fs.CurrentDirectory(), kept);

  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(FileSystem, ListFindsOrdinaryFilesOnly) {
  TempDir dir;
  dir.Write("input/b.inp", "x");
  dir.Write("input/A.INP", "x");
  dir.Write("input/c.new.inp", "x");
  dir.Write("input/notes.txt", "x");
  dir.Write("input/.hidden.inp", "x");
  dir.MakeDir("input/x.inp");
  dir.MakeDir("input/.dir.inp");
  stdfs::create_symlink("b.inp", dir / "input/link.inp");
  stdfs::create_symlink("x.inp", dir / "input/dirlink.inp");
  stdfs::create_symlink("gone", dir / "input/dangling.inp");
  ASSERT_EQ(mkfifo((dir / "input/pipe.inp").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = dir / "input/sock.inp";
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  FileSystem fs(dir.Path());
  const std::set<std::string> expected = {"A.INP", "b.inp", "c.new.inp", "link.inp"};
  ASSERT_TRUE(fs.ChangeDirectory("input"));
  EXPECT_EQ(AllNames(fs, "*.inp"), expected);
  EXPECT_EQ(AllNames(fs, "*.INP"), expected);
  EXPECT_EQ(AllNames(fs, "*"),
            (std::set<std::string>{"A.INP", "b.inp", "c.new.inp", "link.inp", "notes.txt"}));
  // A pattern may carry its directory.
  ASSERT_TRUE(fs.ChangeDirectory("..\\"));
  EXPECT_EQ(AllNames(fs, "input\\*.inp"), expected);
  EXPECT_EQ(AllNames(fs, "INPUT\\*.inp"), expected);
  close(sock);
}

TEST(FileSystem, ListEndsWithEmptyNames) {
  TempDir dir;
  dir.Write("one.inp", "x");
  dir.Write("two.inp", "x");
  dir.MakeDir("sub.inp");
  FileSystem fs(dir.Path());
  EXPECT_EQ(fs.ListFirstName("*.dat"), "");
  EXPECT_EQ(fs.ListNextName(), "");
  EXPECT_EQ(fs.ListFirstName("Writim.dat"), "");
  EXPECT_EQ(fs.ListFirstName("sub.inp"), "");  // a directory is never found

  // A new search abandons the running one.
  EXPECT_NE(fs.ListFirstName("*.inp"), "");
  EXPECT_EQ(fs.ListFirstName("one.INP"), "one.inp");
  EXPECT_EQ(fs.ListNextName(), "");
  EXPECT_EQ(fs.ListNextName(), "");

  // A missing directory lists nothing.
  FileSystem gone(dir / "missing");
  EXPECT_EQ(gone.ListFirstName("*"), "");
}

TEST(WildcardMatch, StarQuestionAndCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.inp", "model1.inp", true},
      {"*.inp", "MODEL1.INP", true},
      {"*.INP", "c.new.inp", true},
      {"*.inp", "model1.inpx", false},
      {"*.inp", "model1.in", false},
      {"*.inp", ".inp", true},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"m?el*.inp", "Model_9.inp", false},
      {"m???l*.inp", "Model_9.inp", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"**x", "abx", true},
      {"Writim.dat", "writim.dat", true},
      {"writim.dat", "writim_dat", false},
      {"[ab].txt", "[AB].TXT", true},  // brackets are ordinary characters
      {"[ab].txt", "a.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
}  // namespace zarnel
