// The application object a fuzz target's LLVMFuzzerInitialize makes, once per process.
#pragma once

// Never destroyed: at exit Qt's own statics would go before it and it would miss them.
template <class Application>
void keepApplication(const char *program)
{
    static int argc = 1;
    static char *argv[] = { const_cast<char *>(program), nullptr };
    static Application *app = new Application(argc, argv);
    (void)app;
}
