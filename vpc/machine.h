// The virtual PC: one machine instance that the running program talks to
// through ports, memory, BIOS and DOS services. It owns virtual time and
// decides when a frame ends, when typed keys arrive and when sound is mixed.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vpc/audio_out.h"
#include "vpc/bios_keyboard.h"
#include "vpc/clock.h"
#include "vpc/dos_files.h"
#include "vpc/dos_heap.h"
#include "vpc/exit_status.h"
#include "vpc/host/host.h"
#include "vpc/host/recorder.h"
#include "vpc/settings.h"
#include "vpc/vga/vga.h"

namespace vpc {

class PcSpeaker;
struct SoundCard;

// How a program's run ended; thrown from the depth of the program to the
// runner, so that nothing after an exit, a run-time error stop or a restart
// runs.
struct ProgramEnd {
  int exit_code = 0;
};

// A device on the I/O bus beside the VGA (the timer, the speaker gate).
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

struct MachineConfig {
  std::string program;             // "qwpart1": traces, dumps, key items
  std::vector<std::string> params; // DOS parameters 1..n
  std::string program_path;        // as DOS passes it, "C:\QWPART1.EXE"
  std::string directory = ".";     // the host folder that is drive C
  Settings settings;
};

class Machine {
 public:
  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Time.
  uint64_t now() const { return now_; }
  void Spend(uint64_t ns) {
    // Most spending (a port access, a poll moved on) meets no event.
    if (!SpendIfNothingHappens(ns)) SpendThroughEvents(ns);
  }
  // Spends `ns` when no frame ends and no key comes meanwhile: true.
  // Otherwise spends nothing: false.
  bool SpendIfNothingHappens(uint64_t ns) {
    const uint64_t target = now_ + ns;
    if (target < quiet_until_ && timing_generation_seen_ == vga_.timing_generation()) {
      now_ = target;
      return true;
    }
    return false;
  }
  const MachineProfile& profile() const { return config_.settings.profile; }
  void ChargeVideoBytes(uint64_t bytes) { Spend(bytes * profile().video_byte_ns); }
  bool ChargeVideoBytesIfNothingHappens(uint64_t bytes) {
    return SpendIfNothingHappens(bytes * profile().video_byte_ns);
  }
  void ChargeDosCall() { Spend(profile().dos_call_ns); }
  // Waits until a key is in the BIOS buffer, a frame at a time.
  void IdleUntilKey();

  // The I/O bus. A word write goes out as two byte writes to port and port+1.
  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);
  void AttachPorts(uint16_t first, uint16_t last, PortDevice* device);

  // Parts of the machine.
  Vga& vga() { return vga_; }
  BiosKeyboard& keyboard() { return keyboard_; }
  DosFiles& files() { return files_; }
  DosHeap& heap() { return heap_; }
  uint8_t* bios_data() { return bios_data_.data(); }
  // What the run-time keeps for the running program (runtime_support.h).
  std::any& runtime_state() { return runtime_state_; }
  // The second byte of an extended key that DOS's character input owes.
  int& pending_dos_scan() { return pending_dos_scan_; }
  const MachineConfig& config() const { return config_; }
  host::Host& host() { return *host_; }
  void SetHost(std::unique_ptr<host::Host> host);
  void AddAudioSource(AudioSource* source);
  void RemoveAudioSource(AudioSource* source);
  // True when the sound goes somewhere (a window or a capture): sources may
  // skip making sound nobody hears, but not the time it takes.
  bool AudioHeard() const;
  // The sound card in the machine (VPC_SOUNDCARD); nullptr for none.
  const SoundCard* sound_card() const { return sound_card_; }
  uint64_t frame_number() const { return frame_number_; }
  // The program says a scene begins: it starts with the next frame.
  void MarkScene(const char* name) { scenes_due_.push_back(name); }
  // True while the machine runs ahead, unwatched, to VPC_SEEK's moment.
  bool Seeking() const { return seeking_; }

  // The displayed picture now, and the characters when in a text mode.
  void RenderNow(host::Frame* frame, host::TextSnapshot* text);
  // Keeps the picture of this moment as the program's final screen (the
  // restart calls it before the screen goes dark).
  void FreezeFinalScreen();
  // Ends the program: final dumps, the machine state saved when asked.
  bool Finish();
  // Says how the program ends: `to_launcher` to the launcher that runs
  // it, or else `alone` on stderr after the program's name.
  void ReportEnd(const std::string& to_launcher, const std::string& alone);

  // Time of day as DOS reports it, in hundredths since midnight.
  uint32_t TimeOfDayHundredths() const;

  void SaveState(StateWriter& out) const;
  bool LoadState(StateReader& in);
  // Keeps the machine as it stands now, with no key waiting, as the state
  // the program leaves behind: a restart leaves what it found on the
  // screen for whatever comes after the show, not the dark it goes into.
  void KeepStateAsLeft();
  // The state to leave behind: the one kept, or the machine as it is.
  void StateToLeave(StateWriter& out) const;

 private:
  bool LoadParts(StateReader& in);
  void HandleEvents();
  // A frame ends: the picture out, the sound mixed, the clock kept, the
  // host's keys taken in.
  void EndFrame();
  void PutOutFrame();
  void EndUnwatchedFrame();
  void TakeHostEvents();
  void MixAudio();
  // Headless, an hour of waiting is a stuck program.
  void StopIfStuck();
  void LetTheHostIdle();
  uint64_t NextEventTime() const;
  void SpendThroughEvents(uint64_t ns);

  MachineConfig config_;
  uint64_t now_ = 0;
  uint64_t next_frame_end_ = 0;
  // The next frame end or scripted key, as the last spending through
  // events left them: spending short of it meets neither.
  uint64_t quiet_until_ = 0;
  uint64_t timing_generation_seen_ = ~0ull;
  uint64_t frame_number_ = 0;
  uint64_t last_frame_ns_ = 0;
  size_t next_scripted_key_ = 0;
  uint64_t day_start_ns_ = 0;

  Vga vga_;
  BiosKeyboard keyboard_;
  DosFiles files_;
  DosHeap heap_;
  std::array<uint8_t, 256> bios_data_{};
  std::any runtime_state_;
  int pending_dos_scan_ = -1;

  std::array<PortDevice*, 0x400> ports_{};
  uint16_t last_port_read_ = 0xFFFF;
  uint8_t last_port_value_ = 0;

  std::unique_ptr<host::Host> host_;
  std::unique_ptr<host::Recorder> recorder_;
  std::vector<AudioSource*> audio_sources_;
  uint64_t audio_frames_done_ = 0;
  // A seek's sound starts with its first shown frame: the sample due then.
  uint64_t audio_heard_from_ = 0;
  bool seeking_ = false;
  std::vector<std::string> scenes_due_;  // marked, waiting for their first frame
  std::vector<int32_t> mix_;
  std::vector<int16_t> mix16_;
  std::unique_ptr<PcSpeaker> speaker_;
  const SoundCard* sound_card_ = nullptr;

  std::unique_ptr<StateWriter> kept_state_;

  host::Frame frame_;
  host::TextSnapshot text_;
  bool final_frozen_ = false;
  host::Frame final_frame_;
  host::TextSnapshot final_text_;
};

// Makes a machine the current one for its lifetime (the runner and tests).
class CurrentMachine {
 public:
  explicit CurrentMachine(Machine& machine);
  ~CurrentMachine();
  CurrentMachine(const CurrentMachine&) = delete;
  CurrentMachine& operator=(const CurrentMachine&) = delete;
  static Machine* current() { return current_; }

 private:
  // Read at every port access and video memory charge of the program:
  // inline, not a call.
  static inline Machine* current_ = nullptr;
  Machine* previous_;
};

// The machine the running program talks to.
inline Machine& Pc() { return *CurrentMachine::current(); }
inline bool HavePc() { return CurrentMachine::current() != nullptr; }

}  // namespace vpc
