// What a language run-time needs of the PC beyond what its program sees
// (pc.h, bios.h, dos.h): the heap it hands out, time passing in a delay,
// whether a text mode is up, words for a DOS error and the program's name
// for the host's stderr, and a place for the state it keeps while the
// program runs. The machine keeps that state without looking inside it, so
// that it starts afresh with every machine and ends with it.
#pragma once

#include <any>
#include <cstdint>
#include <string>

namespace vpc {

// The heap in the conventional memory left to the program.
uint8_t* HeapAllocate(uint32_t bytes);  // nullptr when no free block is that large
void HeapRelease(uint8_t* block);        // anything not from HeapAllocate is ignored
uint32_t HeapLargestFreeBlock();

// Lets virtual time pass, as a calibrated delay loop does.
void SpendTime(uint64_t ns);

// Whether the VGA shows a text mode now, however the program set it.
bool InTextMode();

// The running program's name ("qwpart1"), which starts its lines on the
// host's stderr.
const std::string& ProgramName();

// What a DOS error number means, in words for the host's stderr.
std::string DosErrorText(int error);

// How the program ends, in words for the user beside what its screen
// shows: to the launcher that runs it, which says it once; a program
// running alone writes it on stderr after its name.
void ReportEnd(const std::string& message);

// The run-time's own state for the running program: empty on a new
// machine; the run-time puts in it what it likes.
std::any& RuntimeState();

}  // namespace vpc
