/*
 * Forwards each call to the machine that Pc() returns, so these functions hold no state of their
 * own; ReportEnd passes its one message as both arguments.
 */
#include "vpc/runtime_support.h"

#include "vpc/machine.h"

namespace vpc {

uint8_t* HeapAllocate(uint32_t bytes) { return Pc().heap().Allocate(bytes); }
void HeapRelease(uint8_t* block) { Pc().heap().Release(block); }
uint32_t HeapLargestFreeBlock() { return Pc().heap().LargestFreeBlock(); }

void SpendTime(uint64_t ns) { Pc().Spend(ns); }

bool InTextMode() { return Pc().vga().IsTextMode(); }

const std::string& ProgramName() { return Pc().config().program; }

void ReportEnd(const std::string& message) { Pc().ReportEnd(message, message); }

std::any& RuntimeState() { return Pc().runtime_state(); }

}  // namespace vpc
