// zurizo [SOURCE...]: the desktop player.
#include "app/AppCommandLine.h"
#include "app/CZURIZOApp.h"

int main(int argc, char** argv) {
    // Help and version need no display: answered before Qt starts.
    if (const int answered = zr::app::AppCommandLine::AnswerEarly(argc, argv); answered >= 0)
        return answered;
    zr::app::CZURIZOApp app(argc, argv);
    return app.Run();
}
