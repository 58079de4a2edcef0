// The sanitizer's settings for the threaded tests, built in so that a test
// run from anywhere fails at the first report.
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:exitcode=66:second_deadlock_stack=1";
}
