// The client's copy of the common services: what the client does
// differently from the runtime's common module (common.h), which it links.
//
// Waits and event pumping: the library has no event loop of its own: its host calls in, and every
// wait of the client pumps the toolkit by hand. Waits sleep on the
// toolkit's input (its connection and timers), so a key or a click is
// served at once, never after a fixed slice.
#pragma once

#include <cstdint>

namespace lmclient {

// ---- dates -------------------------------------------------------------------

// Calendar fields to a day number with the time as the fraction (the
// runtime's toDays, dates.h): a missing year, month or day (-1) is taken from
// the runtime's current day (GETCURRENTDAYS_CALL); a missing century with a
// given two-digit year comes from the base year (the runtime's BASEYEAR, kept
// from its field configuration). 0, or 724 for an invalid date or no answer.
int toDaysWithTime(int century, int year, int month, int day, int hour, int minute, int second, double fraction,
                   double* result);

// The date-format walker of date fields, over a normalised format and the
// output positions of its text (from 0): a literal's position shows that
// character; digit, AM/PM and name positions never show a literal.
// True when the position shows a literal (given in literal when not null).
bool dateFormatLiteralAt(const char* format, int position, char* literal);
// True when the character may be typed at the position.
bool dateFormatAccepts(const char* format, int position, char typed);
// The first position at or after the given one where a literal stands or a
// name element (MONTH, DAY, M3, D3) ends; else the formatted length; 0 when
// the position lies beyond the formatted length.
int dateFormatNextPosition(const char* format, int position);

// ---- waits and event pumping ---------------------------------------------------

// The toolkit's pending messages.
void processPendingEvents();
// Pending messages and idle processing, repeated while idle asks for more.
void processIdleEvents();
// processPendingEvents, then the host's pending-events hook.
void processPendingGuiEvents();
// Pending messages, the host's pending hook, idle processing, the host's
// idle hook: run after every wait.
void processGuiEvents();

// Serves what is waiting without waiting (pending toolkit messages and hook).
void pollEvents();
// The idle step: waits up to 100 ms for toolkit input, then processGuiEvents.
void pollWithPause();
// 0 to 100000 microseconds: 0 only pumps pending messages; otherwise waits
// that long (woken by input), then processGuiEvents.
void sleepMicroseconds(int64_t microseconds);
// Any wait, in 10 ms steps that each end with processGuiEvents.
void sleepInterruptible(int64_t microseconds);

}  // namespace lmclient
