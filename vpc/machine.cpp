#include "vpc/machine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "vpc/machine_state.h"
#include "vpc/pc_speaker.h"
#include "vpc/sound_cards.h"
#include "vpc/stop_signals.h"
#include "vpc/timer_ports.h"
#include "vpc/vga_ports.h"

namespace vpc {

// The mix is made at the rate the host plays it.
static_assert(kMixRate == host::kAudioRate);

namespace {

// A headless run has no one to type a key or close a window: a program
// that has waited this long in virtual time is stuck, not slow.
constexpr uint64_t kHeadlessLimitNs = 3600 * kNsPerSecond;
constexpr uint64_t kDayNs = 24ull * 3600 * kNsPerSecond;

uint64_t HostTimeOfDayNs() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 +
          local.tm_sec) * kNsPerSecond;
}

}  // namespace

CurrentMachine::CurrentMachine(Machine& machine) : previous_(current_) {
  current_ = &machine;
}
CurrentMachine::~CurrentMachine() { current_ = previous_; }

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      files_(config_.directory),
      heap_(config_.settings.memory_bytes),
      host_(host::MakeHeadless()),
      speaker_(std::make_unique<PcSpeaker>(&now_)),
      sound_card_(FindSoundCard(config_.settings.soundcard)) {
  seeking_ = config_.settings.seek_ns > 0;
  AttachPorts(port::kTimerChannel2, port::kTimerControl, speaker_.get());
  AttachPorts(port::kSystemControlB, port::kSystemControlB, speaker_.get());
  AddAudioSource(speaker_.get());
  host::RecorderSettings rec;
  rec.program = config_.program;
  rec.trace_file = config_.settings.trace_file;
  rec.dump_dir = config_.settings.dump_dir;
  rec.dump_at_ns = config_.settings.dump_at_ns;
  rec.capture = config_.settings.capture;
  rec.capture_size = config_.settings.capture_size;
  rec.scenes_file = config_.settings.scenes_file;
  recorder_ = std::make_unique<host::Recorder>(std::move(rec));
  if (config_.settings.clock) {
    day_start_ns_ = config_.settings.clock->ToNs();
  } else {
    day_start_ns_ = 12ull * 3600 * kNsPerSecond;  // headless: always noon
  }
}

Machine::~Machine() = default;

void Machine::SetHost(std::unique_ptr<host::Host> host) {
  host_ = std::move(host);
  if (host_->Interactive() && !config_.settings.clock) {
    day_start_ns_ = HostTimeOfDayNs();
  }
}

uint32_t Machine::TimeOfDayHundredths() const {
  const uint64_t ns = (day_start_ns_ + now_) % kDayNs;
  return static_cast<uint32_t>(ns / (10 * kNsPerMs));
}

void Machine::AddAudioSource(AudioSource* source) {
  audio_sources_.push_back(source);
}

void Machine::RemoveAudioSource(AudioSource* source) {
  audio_sources_.erase(
      std::remove(audio_sources_.begin(), audio_sources_.end(), source),
      audio_sources_.end());
}

bool Machine::AudioHeard() const {
  return host_->Interactive() || host_->Records() || !config_.settings.capture.empty();
}

void Machine::AttachPorts(uint16_t first, uint16_t last, PortDevice* device) {
  for (uint32_t p = first; p <= last && p < ports_.size(); ++p) ports_[p] = device;
}

uint64_t Machine::NextEventTime() const {
  uint64_t next = next_frame_end_;
  const auto& keys = config_.settings.keys;
  if (next_scripted_key_ < keys.size()) {
    next = std::min(next, keys[next_scripted_key_].at_ns);
  }
  return next;
}

void Machine::SpendThroughEvents(uint64_t ns) {
  if (timing_generation_seen_ != vga_.timing_generation()) {
    timing_generation_seen_ = vga_.timing_generation();
    next_frame_end_ = vga_.NextFrameEnd(now_);
  }
  const uint64_t target = now_ + ns;
  while (NextEventTime() <= target) {
    now_ = std::max(now_, NextEventTime());
    HandleEvents();
  }
  now_ = target;
  quiet_until_ = NextEventTime();
}

void Machine::HandleEvents() {
  const auto& keys = config_.settings.keys;
  while (next_scripted_key_ < keys.size() &&
         keys[next_scripted_key_].at_ns <= now_) {
    keyboard_.Push(keys[next_scripted_key_].key);
    ++next_scripted_key_;
  }
  if (next_frame_end_ <= now_) {
    EndFrame();
    timing_generation_seen_ = vga_.timing_generation();
    next_frame_end_ = vga_.NextFrameEnd(now_);
  }
}

void Machine::EndFrame() {
  ++frame_number_;
  last_frame_ns_ = now_;
  if (seeking_ && now_ >= config_.settings.seek_ns) {
    // The moment sought: this frame is the first one shown, and the sound
    // is heard from its time on, as the uninterrupted run plays it.
    seeking_ = false;
    audio_heard_from_ = now_ * static_cast<uint64_t>(host::kAudioRate) / kNsPerSecond;
  }
  for (const std::string& scene : scenes_due_) recorder_->OnScene(scene, frame_number_, now_);
  scenes_due_.clear();
  if (seeking_) return EndUnwatchedFrame();
  PutOutFrame();
  vga_.EndFrame();
  MixAudio();
  host_->SyncTo(now_);
  for (const host::KeyStroke& key : host_->TakeKeys()) keyboard_.Push(key);
  TakeHostEvents();
}

// The picture is made only for someone: a window, a recording, a trace.
void Machine::PutOutFrame() {
  if (!host_->Interactive() && !host_->Records() && !recorder_->WantsFrames()) return;
  vga_.Render(frame_number_, now_, &frame_, &text_);
  frame_.virtual_ns = now_;
  recorder_->OnFrame(frame_, text_);
  host_->Present(frame_);
}

// Running ahead to a seek's moment: the program does all it would do, and
// the sound is mixed (a module's place in its song depends on that), but
// nothing is shown, recorded or paced, and keys typed meanwhile are not
// the uninterrupted show's.
void Machine::EndUnwatchedFrame() {
  recorder_->SkipFrame(now_);
  vga_.EndFrame();
  MixAudio();
  host_->Unwatched(now_);
  host_->TakeKeys();
  TakeHostEvents();
}

// A closed window ends the program; headless, so does an hour of waiting.
// A stop signal ends it here too, between two frames, so that its records
// end with a whole frame.
void Machine::TakeHostEvents() {
  if (const int signal = StopSignals::Caught()) throw ProgramEnd{SignalExitCode(signal)};
  if (host_->CloseRequested()) {
    if (host_->LauncherGone())
      std::fprintf(stderr, "%s: its launcher is gone; ending\n", config_.program.c_str());
    else if (host_->WindowWasClosed())
      std::fprintf(stderr, "%s: window closed\n", config_.program.c_str());
    throw ProgramEnd{kWindowClosedExitCode};
  }
  StopIfStuck();
}

// The launcher puts its own name for the part before what it is told.
void Machine::StopIfStuck() {
  if (host_->Interactive() || now_ <= kHeadlessLimitNs) return;
  if (port::IsInputStatus(last_port_read_) && !vga_.Answers(last_port_read_)) {
    char port[96];
    std::snprintf(port, sizeof port,
                  "the status port %Xh, which the VGA does not answer in %s mode", last_port_read_,
                  last_port_read_ == port::kInputStatus ? "a monochrome" : "a colour");
    ReportEnd(std::string("waited an hour of virtual time polling ") + port +
                  " (it reads FFh for ever)",
              std::string("stopped after an hour of virtual time; the program polls ") + port +
                  " (it reads FFh for ever)");
  } else {
    ReportEnd("waited an hour of virtual time for a key that no VPC_KEYS item types",
              "stopped after an hour of virtual time; a headless run that waits this long is "
              "waiting for a key no VPC_KEYS item types");
  }
  throw ProgramEnd{kStuckExitCode};
}

void Machine::ReportEnd(const std::string& to_launcher, const std::string& alone) {
  if (!host_->TellLauncher(to_launcher))
    std::fprintf(stderr, "%s: %s\n", config_.program.c_str(), alone.c_str());
}

void Machine::MixAudio() {
  const uint64_t due =
      now_ * static_cast<uint64_t>(host::kAudioRate) / kNsPerSecond;
  if (due <= audio_frames_done_) return;
  const size_t frames = static_cast<size_t>(due - audio_frames_done_);
  const uint64_t start_frame = audio_frames_done_;
  const uint64_t start_ns =
      audio_frames_done_ * kNsPerSecond / static_cast<uint64_t>(host::kAudioRate);
  audio_frames_done_ = due;
  if (audio_sources_.empty()) return;
  mix_.assign(frames * 2, 0);
  for (AudioSource* source : audio_sources_) {
    source->Render(start_ns, frames, mix_.data());
  }
  if (seeking_ || start_frame < audio_heard_from_) return;
  mix16_.resize(frames * 2);
  for (size_t i = 0; i < mix_.size(); ++i) {
    mix16_[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768, 32767));
  }
  host_->QueueAudio(mix16_.data(), frames);
  recorder_->OnAudio(mix16_.data(), frames);
}

void Machine::IdleUntilKey() {
  while (!keyboard_.Available()) {
    LetTheHostIdle();
    const uint64_t next = NextEventTime();
    Spend(next > now_ ? next - now_ : 1);
  }
}

// A program waiting for a key changes nothing: its picture stays as it is
// but for the blinking, and a still speaker stays still. A window may
// then sleep through the frames before the next one that can differ (or
// the next key the settings type), one wake-up for up to eight frames.
// The frames are made all the same, at their virtual times.
void Machine::LetTheHostIdle() {
  if (seeking_ || !host_->Interactive() ||
      timing_generation_seen_ != vga_.timing_generation())
    return;
  for (const AudioSource* source : audio_sources_) {
    if (!source->Still()) return;
  }
  uint64_t until = next_frame_end_;
  for (uint64_t frame = frame_number_ + 1; frame % Vga::kBlinkStepFrames != 0; ++frame)
    until = vga_.NextFrameEnd(until);
  const auto& keys = config_.settings.keys;
  if (next_scripted_key_ < keys.size()) until = std::min(until, keys[next_scripted_key_].at_ns);
  host_->IdleUntil(until);
}

uint8_t Machine::In8(uint16_t port) {
  port &= 0x3FF;
  Spend(profile().port_access_ns);
  uint8_t value;
  if (port::IsInputStatus(port)) {
    // A program polling the status port sees the same value until the beam
    // changes it; move time straight to that change instead of reading
    // thousands of times (the program sees the same values, fewer times).
    // A status port the card does not answer never changes: the next thing
    // that can happen is the machine's next event.
    const bool again = last_port_read_ == port;
    if (vga_.Answers(port)) {
      value = vga_.ReadAnsweredStatus(now_);
      if (again && value == last_port_value_) {
        Spend(vga_.NextStatusChange(now_) - now_);
        value = vga_.ReadAnsweredStatus(now_);
      }
    } else {
      value = 0xFF;
      if (again && value == last_port_value_) Spend(std::max(NextEventTime(), now_ + 1) - now_);
    }
  } else if (port::IsVgaPort(port)) {
    value = vga_.In(port, now_);
  } else if (ports_[port] != nullptr) {
    value = ports_[port]->In(port);
  } else {
    value = 0xFF;
  }
  last_port_read_ = port;
  last_port_value_ = value;
  return value;
}

void Machine::Out8(uint16_t port, uint8_t value) {
  port &= 0x3FF;
  Spend(profile().port_access_ns);
  last_port_read_ = 0xFFFF;
  if (port::IsVgaPort(port)) {
    vga_.Out(port, value, now_);
  } else if (ports_[port] != nullptr) {
    ports_[port]->Out(port, value);
  }
}

void Machine::Out16(uint16_t port, uint16_t value) {
  // On the ISA bus a word OUT is one access that the card sees as two.
  port &= 0x3FF;
  Spend(profile().port_access_ns);
  last_port_read_ = 0xFFFF;
  for (uint16_t p : {port, static_cast<uint16_t>(port + 1)}) {
    const uint8_t b = static_cast<uint8_t>(p == port ? value & 0xFF : value >> 8);
    if (port::IsVgaPort(p)) {
      vga_.Out(p, b, now_);
    } else if (ports_[p & 0x3FF] != nullptr) {
      ports_[p & 0x3FF]->Out(p, b);
    }
  }
}

void Machine::RenderNow(host::Frame* frame, host::TextSnapshot* text) {
  vga_.Render(frame_number_, now_, frame, text);
  frame->virtual_ns = now_;
}

void Machine::FreezeFinalScreen() {
  if (final_frozen_) return;
  // The screen a program leaves stands with the colours the DAC holds now,
  // as every refresh after the end shows it; the colours changed part-way
  // down the frame it ended in belong to that frame alone.
  vga_.EndFrame();
  RenderNow(&final_frame_, &final_text_);
  final_frozen_ = true;
}

bool Machine::Finish() {
  FreezeFinalScreen();
  // Where the program ended, for whoever lists its scenes: a show's time
  // line puts the next program's start there.
  if (frame_number_ > 0) recorder_->OnScene("end", frame_number_, last_frame_ns_);
  return recorder_->Finish(final_frame_, final_text_);
}

void Machine::SaveState(StateWriter& out) const {
  vga_.Save(out);
  out.Bytes(bios_data_.data(), bios_data_.size());
  keyboard_.Save(out);
}

void Machine::KeepStateAsLeft() {
  const BiosKeyboard typed = keyboard_;
  keyboard_.Clear();
  kept_state_ = std::make_unique<StateWriter>();
  SaveState(*kept_state_);
  keyboard_ = typed;
}

void Machine::StateToLeave(StateWriter& out) const {
  if (kept_state_) {
    out = *kept_state_;
  } else {
    SaveState(out);
  }
}

bool Machine::LoadParts(StateReader& in) {
  return vga_.Load(in) && in.Bytes(bios_data_.data(), bios_data_.size()) &&
         keyboard_.Load(in) && in.AtEnd();
}

bool Machine::LoadState(StateReader& in) {
  // A damaged state is refused whole: what loaded before the damage (typed
  // keys, half a screen) must not stay behind in the machine.
  StateWriter before;
  SaveState(before);
  if (LoadParts(in)) return true;
  StateReader undo(before.data());
  LoadParts(undo);
  return false;
}

}  // namespace vpc
