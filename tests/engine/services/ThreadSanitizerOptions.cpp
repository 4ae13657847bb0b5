// OpenAL Soft hands source properties to its mixer thread through its own lock-free lists;
// the library is not built with the thread sanitizer, which then reports its copies as
// races. What the library does inside itself is left out of the reports; our own threads
// are still checked. Only the thread sanitizer reads this function.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libopenal.so.1\n";
}
