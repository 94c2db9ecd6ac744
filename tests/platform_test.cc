// The system interface where a test in this process can reach it: the file
// standard output goes to is no input. Standard output, and standard input,
// are pointed at a file of the test's own for the while of a test, through
// the system's own calls (on Windows a handle, which Wine can tell apart as
// it cannot the handles it inherits from the build machine).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tests/support/files.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

// Standard output appended to `path`, or standard input read from it, until
// the object goes.
class Redirected {
 public:
  enum Stream { kOutput, kInput };

#ifdef _WIN32
  Redirected(Stream stream, const std::string& path)
      : which_(stream == kOutput ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE),
        saved_(::GetStdHandle(which_)) {
    const std::wstring wide(path.begin(), path.end());  // the test's paths are ASCII
    handle_ = ::CreateFileW(wide.c_str(), stream == kOutput ? FILE_APPEND_DATA : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
    ::SetStdHandle(which_, handle_);
  }
  ~Redirected() {
    ::SetStdHandle(which_, saved_);
    ::CloseHandle(handle_);
  }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE handle_;
#else
  Redirected(Stream stream, const std::string& path)
      : which_(stream == kOutput ? STDOUT_FILENO : STDIN_FILENO) {
    std::fflush(stdout);
    saved_ = ::dup(which_);
    const int fd = ::open(path.c_str(), stream == kOutput ? O_WRONLY | O_APPEND : O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    ::dup2(fd, which_);
    ::close(fd);
  }
  ~Redirected() {
    std::fflush(stdout);
    ::dup2(saved_, which_);
    ::close(saved_);
  }

 private:
  int which_;
  int saved_;
#endif
};

class StandardOutputTest : public ::testing::Test {
 protected:
  StandardOutputTest() {
    testing::WriteFile(dir_ / "a.tex", "Old\n");
    options_.search_path = dir_.path();
    hooks_.text_is_standard_output = true;
  }

  testing::TempDir dir_;
  Options options_;
  Hooks hooks_;
};

TEST_F(StandardOutputTest, TheFileItIsAppendedToIsPassedOver) {
  Result alone;
  {
    const Redirected out(Redirected::kOutput, dir_ / "a.tex");
    alone = FilterFiles(std::vector<std::string>{"a"}, options_, hooks_);
  }
  ASSERT_EQ(alone.warnings.size(), 1u);
  EXPECT_EQ(alone.warnings[0].line, "texsift: warning: can't open file a\n");

  testing::WriteFile(dir_ / "a", "Other\n");
  Result next;
  {
    const Redirected out(Redirected::kOutput, dir_ / "a.tex");
    next = FilterFiles(std::vector<std::string>{"a"}, options_, hooks_);
  }
  EXPECT_EQ(next.text, "Other\n");
  EXPECT_TRUE(next.warnings.empty());
  EXPECT_EQ(testing::ReadFile(dir_ / "a.tex"), "Old\n");

  // A filter whose text goes elsewhere reads the file.
  hooks_.text_is_standard_output = false;
  const Redirected out(Redirected::kOutput, dir_ / "a.tex");
  EXPECT_EQ(FilterFiles(std::vector<std::string>{"a.tex"}, options_, hooks_).text, "Old\n");
}

TEST_F(StandardOutputTest, StandardInputThatIsTheSameFileIsNotRead) {
  Result result;
  {
    const Redirected out(Redirected::kOutput, dir_ / "a.tex");
    const Redirected in(Redirected::kInput, dir_ / "a.tex");
    Filter filter(options_, hooks_);
    filter.FilterStandardInput();
    result = filter.Finish();
  }
  EXPECT_EQ(result.status, Status::kReadError);
  EXPECT_EQ(result.error, "read error on standard input");
  EXPECT_EQ(result.text, "");
}

}  // namespace
}  // namespace texsift
