#pragma once
// The log: one text file per day in the folder "log" beside the program, "yyyy-MM-dd-log.txt";
// each entry is a "yyyy-MM-dd hh:mm:ss" line followed by the text. Never raises.
#include <string>

void WriteLog(const std::string& text);
std::string LogFileName();   // today's file, full path
