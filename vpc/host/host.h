// Where the virtual PC meets the real machine: one small interface, several
// backends (a window with sound, headless, capture, the launcher's channel).
#pragma once

#include <cstddef>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vpc/host/scaling.h"

namespace vpc::host {

// One displayed frame as the VGA put it out: the active picture in 0x00RRGGBB
// pixels, row after row. `width` × `height` is the picture as scanned out
// (720 × 400 for 80 × 25 text, 640 × 400 for mode 13h with its doubled dots
// and lines); it is always shown at 4:3.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::string mode_name;   // short name for traces: "text80x25", "13h", ...
  uint64_t virtual_ns = 0; // when the frame ended (start of vertical retrace)
  // Changes whenever the picture does and stays while it is the same, so a
  // window need not compare pixels; 0: unknown, compare them.
  uint64_t picture = 0;
  // The rows of this picture that may differ from picture `changed_since`,
  // one flag a row (1: changed); the rest are that picture's rows as they
  // were. With `changed_since` 0, every row counts as changed.
  uint64_t changed_since = 0;
  std::vector<uint8_t> changed_rows;
};

// What a text mode shows, for the .txt dumps: one line per row, code page
// 437 characters. Empty when the screen is in a graphics mode.
struct TextSnapshot {
  int columns = 0;
  int rows = 0;
  std::vector<uint8_t> chars;  // columns × rows character codes
};

// A key as the keyboard controller delivers it to the BIOS: the scan code and
// the character the BIOS translates it to (0 for extended keys).
struct KeyStroke {
  uint8_t scan = 0;
  uint8_t ascii = 0;
};

// A window key that moves the show in time: the launcher's, never the
// demo's (the keys of the demo's own screens are others).
enum class ShowKey { kBack, kForward, kPreviousChapter, kNextChapter };

// Interleaved signed 16-bit stereo at `kAudioRate` frames per second.
inline constexpr int kAudioRate = 48000;

class Host {
 public:
  virtual ~Host() = default;

  // A frame ended in the virtual PC. The backend shows, records or drops it.
  virtual void Present(const Frame& frame) = 0;

  // Sound for the virtual time that just passed, in step with the frames.
  virtual void QueueAudio(const int16_t* stereo, size_t frames) = 0;

  // Keys typed on the real keyboard since the last call.
  virtual std::vector<KeyStroke> TakeKeys() = 0;

  // Holds the virtual clock to real time: a window sleeps until the real
  // time that corresponds to `virtual_ns`; headless returns at once.
  virtual void SyncTo(uint64_t virtual_ns) = 0;

  // As SyncTo, for a program that keeps the time itself (it sleeps until
  // each time is due, so that the window need not wake to hold it): the
  // clocks are set together as SyncTo would set them and the window's
  // events taken in, but nothing is slept. Returns when `virtual_ns` is
  // due on the real clock (steady_clock, in nanoseconds). A backend that
  // does not tell it does what SyncTo does and returns nothing.
  virtual std::optional<int64_t> DueAt(uint64_t virtual_ns) {
    SyncTo(virtual_ns);
    return std::nullopt;
  }

  // A descriptor that turns readable when something happens in the window
  // (a key, a close), so that a launcher asleep between two meetings with
  // a program can take it in at once; -1 when there is none.
  virtual int EventsFd() const { return -1; }

  // The program waits for a key, and nothing it shows or plays changes by
  // itself before `virtual_ns`: a window may sleep until that is due (or
  // until something happens in it), and the frames before it then come
  // late and are not waited for, all alike. Other backends go on at once.
  virtual void IdleUntil(uint64_t /*virtual_ns*/) {}

  // A frame ended while the machine runs ahead to a later moment of the
  // program (VPC_SEEK): nobody sees it or hears it, and nothing waits for
  // real time. A backend that paces must not; one that shows progress may.
  virtual void Unwatched(uint64_t virtual_ns) {
    if (!Interactive()) SyncTo(virtual_ns);
  }

  // True once the user closed the window: the program ends at once.
  virtual bool CloseRequested() const = 0;
  // Whether the program then says "window closed": not when the end came
  // from elsewhere (the launcher was stopped) and is told there.
  virtual bool WindowWasClosed() const { return true; }
  // Whether the end came because the launcher this program ran under is
  // gone (killed outright): the program says that, not "window closed".
  virtual bool LauncherGone() const { return false; }

  // How the program ends, in its own words (a run-time error, its sound
  // kit's error, an hour waited in vain), handed to the launcher that runs
  // it: the launcher says it to the user once, with what it knows besides.
  // False when no launcher listens: the program must say it itself.
  virtual bool TellLauncher(const std::string& /*report*/) { return false; }

  // True for a backend that a person watches (keys, real-time pacing).
  virtual bool Interactive() const = 0;

  // True for a backend that keeps every frame and every sample although
  // nobody watches it run: the launcher's recording of a whole show. The
  // machine then renders and mixes as for a window, in virtual time.
  virtual bool Records() const { return false; }

  // The show keys pressed since the last call; backends without keys
  // have none.
  virtual std::vector<ShowKey> TakeShowKeys() { return {}; }

  // What the window's title bar says; backends without one ignore it.
  virtual void SetTitle(const std::string& /*title*/) {}
};

// With a `progress_label` (the program's name) and stderr a terminal, the
// run shows how much virtual time it has done on one line it rewrites.
std::unique_ptr<Host> MakeHeadless(const std::string& progress_label = {});

// What a person chooses about the window: how the picture is scaled, how
// loud the sound is (0-100, changed with F10/F11), where F12 saves
// screenshots (empty: the current folder), and whether the window tells
// at its end what it counted of its sound (for whoever chases a stutter).
struct WindowOptions {
  ScaleMode scale = ScaleMode::kSharp;
  int volume = 100;
  std::string shot_dir;
  bool verbose = false;
  // A launcher's note of a stop signal (SIGINT, SIGTERM, SIGHUP), set from
  // its handler. A signal does not wake a window waiting on its events, so
  // a paused window looks at this a few times a second and gives way; none:
  // only the pause key or a close ends a pause.
  const volatile std::sig_atomic_t* stop_signal = nullptr;
};

// Opens the SDL2 window with audio. Returns nullptr and fills `why` when no
// real display can be opened (SDL's offscreen and dummy drivers count as
// none). Audio failing is not fatal: the window plays silently and says so
// once on stderr. With a `place_file` (empty: none) the window opens where
// and as the last window that used the file stood (windowed position and
// size, full screen or not) and leaves its own place there when it closes;
// `program` names who complains when that fails.
std::unique_ptr<Host> MakeWindow(const std::string& program, const std::string& title,
                                 const std::string& place_file, std::string* why,
                                 const WindowOptions& options = {});

// What a program says, on one line, when MakeWindow gave it no window for
// `why`: that it runs headless, and how the run can be seen all the same.
inline std::string RunningHeadless(const std::string& why) {
  return why + "; running headless, unseen and unheard (VPC_CAPTURE=FILE.mp4 records it, "
               "VPC_DUMP_DIR=DIR keeps its last screens)";
}

}  // namespace vpc::host
