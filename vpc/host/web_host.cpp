// The backend of a program running in the browser. The program runs in a
// Web Worker of the page (web/worker.js); the page is the launcher and holds
// the picture, the sound and the keys. Frames and sound go to the worker's
// script, which passes them on to the page and to its audio worklet; keys
// come back the same way.
//
// Two flavours, chosen by the page. Watched: at frame boundaries the worker
// sleeps while the sound queued ahead of the audio clock is long enough,
// so picture and sound stay in step; the sleep blocks the worker, and the
// page's keys reach it through memory they share. Test form: nothing waits
// and nobody types; the backend behaves as the headless one does, except
// that frames still reach the page, which keeps those the test asked for.
#include <emscripten.h>

#include <cstdint>
#include <string>

#include "vpc/host/channel.h"
#include "vpc/host/host.h"

// Implemented in web/worker.js, on the object the worker hands the module.
EM_JS(int, qw_web_watched, (), { return Module.qwHost.watched ? 1 : 0; });
EM_JS(int, qw_web_records, (), { return Module.qwHost.records ? 1 : 0; });
// `picture` is the frame's picture number (exact in a double up to 2^53
// frames), so the worker can tell an unchanged frame without its pixels.
EM_JS(void, qw_web_present,
      (const uint32_t* pixels, int width, int height, double virtual_ns, const char* mode,
       double picture), {
        Module.qwHost.present(HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height),
                              width, height, virtual_ns, UTF8ToString(mode), picture);
      });
EM_JS(void, qw_web_queue_audio, (const int16_t* stereo, int frames), {
  Module.qwHost.queueAudio(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * frames), frames);
});
EM_JS(int, qw_web_take_keys, (uint8_t* out, int max_keys), {
  return Module.qwHost.takeKeys(HEAPU8.subarray(out, out + 2 * max_keys), max_keys);
});
EM_JS(void, qw_web_unwatched, (double virtual_ns), { Module.qwHost.unwatched(virtual_ns); });
EM_JS(double, qw_web_wait_ms, (double virtual_ns), {
  return Module.qwHost.waitMs(virtual_ns);
});
// A blocking sleep (Atomics.wait in the worker): the program's stack
// stays as it is, so no function of it needs rewriting to be resumed.
EM_JS(void, qw_web_sleep, (double ms), { Module.qwHost.sleep(ms); });
EM_JS(void, qw_web_report, (const char* text), { Module.qwHost.report(UTF8ToString(text)); });

namespace vpc::host {
namespace {

class WebHost final : public Host {
 public:
  WebHost(bool watched, bool records) : watched_(watched), records_(records) {}

  void Present(const Frame& frame) override {
    qw_web_present(frame.pixels.data(), frame.width, frame.height,
                   static_cast<double>(frame.virtual_ns), frame.mode_name.c_str(),
                   static_cast<double>(frame.picture));
  }

  // The test form may keep the sound, to hold it to the native run's.
  void QueueAudio(const int16_t* stereo, size_t frames) override {
    qw_web_queue_audio(stereo, static_cast<int>(frames));
  }

  std::vector<KeyStroke> TakeKeys() override {
    std::vector<KeyStroke> keys;
    if (!watched_) return keys;
    uint8_t buffer[2 * kMaxKeysPerFrame];
    const int n = qw_web_take_keys(buffer, kMaxKeysPerFrame);
    for (int i = 0; i < n; ++i) keys.push_back({buffer[2 * i], buffer[2 * i + 1]});
    return keys;
  }

  // The worker's script says when to sleep (a negative wait: not now;
  // paused, until the page resumes).
  void SyncTo(uint64_t virtual_ns) override {
    if (!watched_) return;
    for (double wait = qw_web_wait_ms(static_cast<double>(virtual_ns)); wait >= 0;
         wait = qw_web_wait_ms(static_cast<double>(virtual_ns))) {
      qw_web_sleep(wait);
    }
  }

  // Running ahead to a seek's moment, the worker yields to nothing (a page
  // that seeks again ends it); it only tells the page how far it came.
  void Unwatched(uint64_t virtual_ns) override { qw_web_unwatched(static_cast<double>(virtual_ns)); }

  bool CloseRequested() const override { return false; }
  bool Interactive() const override { return watched_; }
  // The test form that keeps the sound has it made, as a capture would.
  bool Records() const override { return records_; }

  // The page is the launcher: it says how the program ended.
  bool TellLauncher(const std::string& report) override {
    qw_web_report(report.c_str());
    return true;
  }

 private:
  static constexpr int kMaxKeysPerFrame = 16;
  bool watched_;
  bool records_;
};

}  // namespace

// The page is the window: there is always one. It scales the picture and
// sets the volume itself.
std::unique_ptr<Host> MakeWindow(const std::string&, const std::string&, const std::string&,
                                 std::string*, const WindowOptions&) {
  return std::make_unique<WebHost>(qw_web_watched() != 0, qw_web_records() != 0);
}

// The page hands a program its host itself; no launcher channel reaches a
// worker.
std::unique_ptr<Host> MakeChannelHost(const std::string&, std::string* why) {
  *why = "no launcher channel in the browser";
  return nullptr;
}

}  // namespace vpc::host
