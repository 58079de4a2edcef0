// The sanitizer's settings for the threaded tests, built in so that a test
// run from anywhere fails at the first report.
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:exitcode=66:second_deadlock_stack=1";
}

// JACK's clients hand port buffers to each other in shared memory, in the
// order the server's graph runs them: an order the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:jack_midi_event_write\n"
           "race:jack_midi_clear_buffer\n";
}
