// The console commands of the show's transport, registered by the Demo while it is
// explored: seek T (seconds of the show, or minutes:seconds), pause, play, speed X,
// cut next / cut prev and reload. Each answers "-h" with its Spanish help lines and,
// without the arguments it needs, prints its Formato line; they act as the keys do
// (a seek lands at the start of the next frame).
#pragma once

class Console;
class Demo;

void registerTransportCommands(Console& console, Demo& demo);

// "120", "2:00", "1:30.5": seconds of the show; false for anything else (a negative,
// NaN or infinite time included).
bool parseShowTime(const char* text, float& seconds);
