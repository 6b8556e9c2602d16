// Numbered file channels: sequential text files read by line or numeric
// field and written item by item, each opened for this process alone.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_system.h"
#include "text/line_sink.h"
#include "text/result.h"
#include "text/text_reader.h"

namespace zarnel {

inline constexpr int kChannelCount = 6;
inline constexpr int kLogChannel = 1;  // run log during the run; .act read-back after it
inline constexpr int kActChannel = 2;
inline constexpr int kU50Channel = 3;
inline constexpr int kExtChannel = 4;
inline constexpr int kInputChannel = 5;  // model file and the two time files
inline constexpr int kCsvChannel = 6;    // the CSV result file

// The channels 1..kChannelCount of a run. A failed operation does nothing:
// reads give "" or 0, writes are dropped. The opens return what went wrong
// (an output problem for a file to write, an input problem for one to
// read), and a channel keeps its first failed write, for the callers that
// check.
// Every call to the operating system goes through the file system's
// SystemCalls.
class FileChannels {
 public:
  explicit FileChannels(const FileSystem& fs) : fs_(fs) {}
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Creates the file `path` (a program path), or empties it when it exists,
  // and takes an exclusive lock on it. Fails (and leaves an existing file
  // untouched) when the channel is open, the file cannot be created, is a
  // symbolic link, or another process holds it; the error names the file and
  // the reason ("is in use by another process (another run?)", "cannot be
  // created: Permission denied", ...).
  Status OpenForWriting(int channel, std::string_view path);
  // Opens an existing file at its start with a shared lock (other readers
  // may hold it too); fails as OpenForWriting does, also when another process
  // is writing the file.
  Status OpenForReading(int channel, std::string_view path);
  bool IsOpen(int channel) const;
  // The errno of a read error that ended the data of a file opened for
  // reading on `channel` before the file's end (its text ends there, as
  // at the end of the file); 0 when it was read whole or is not open.
  int ReadError(int channel) const;
  // The first write on `channel` since it was opened that did not reach the
  // file whole ("cannot be written: No space left on device"); done while
  // every write did, or when the channel is not open. From that write on the
  // channel writes nothing more, and the file ends with the last whole line
  // before it.
  Status WriteStatus(int channel) const;

  // The next line without its line end (CR LF, CR alone or LF alone).
  std::string ReadLine(int channel);
  // The next numeric field (separated by commas, blanks or line ends).
  double ReadNumberField(int channel);
  // The next numeric field as the text that ReadNumberField converts (a TAB
  // in it left out); "" for an empty field and at the end of the data.
  std::string ReadField(int channel);
  // True when nothing is left to read (or before a Ctrl-Z); true also for a
  // channel that is not open for reading, so read loops always end.
  bool AtEndOfFile(int channel);
  // The 1-based number of the line that holds the next byte to read.
  int LineNumber(int channel) const;

  void WriteText(int channel, std::string_view text);
  // `text` and CR LF in one write, so that the file holds the whole line or,
  // if the program is stopped before the write, nothing of it.
  void WriteLine(int channel, std::string_view text);

  // Closes the channel (nothing when it is not open). For a file written:
  // its first failed write, or a failure that the close reports.
  Status CloseChannel(int channel);
  // Closes every channel; the first failure that CloseChannel reports, in
  // channel order.
  Status CloseAllFiles();

 private:
  struct Channel {
    int fd = -1;
    bool reading = false;
    std::string path;                  // as the program names it
    std::optional<Error> write_error;  // the first failed write
    int read_error = 0;                // errno of a read that ended a file read early
    TextReader reader;                 // a file read: its whole contents
    off_t size = 0;                    // bytes in the file written
    off_t line_start = 0;              // where the line being written begins
  };
  Channel* Get(int channel);
  const Channel* Get(int channel) const;
  TextReader* Reader(int channel);
  void Write(Channel& ch, std::string_view bytes);
  Status Open(int channel, std::string_view path, bool writing);

  const FileSystem& fs_;
  std::array<Channel, kChannelCount + 1> channels_{};  // [0] unused
};

// The lines written on one channel of a FileChannels, each in one write:
// ended by CR LF (WriteLine), or by an LF alone.
class ChannelLines : public LineSink {
 public:
  enum class Ending { CrLf, Lf };
  ChannelLines(FileChannels& files, int channel, Ending ending = Ending::CrLf)
      : files_(files), channel_(channel), ending_(ending) {}
  void Line(std::string_view text) override;

 private:
  FileChannels& files_;
  int channel_;
  Ending ending_;
};

// The text of the file `path` (a program path of `fs`) up to its end or a
// Ctrl-Z, every line ended by an LF, read as a channel opens it for reading:
// an ordinary file that no other process is writing. The error names the
// file and why it cannot be opened or read to its end.
Result<std::string> ReadFileText(const FileSystem& fs, std::string_view path);

}  // namespace zarnel
