// zurizo [SOURCE...]: the desktop player.
#include "app/CZURIZOApp.h"

int main(int argc, char** argv) {
    zr::app::CZURIZOApp app(argc, argv);
    return app.Run();
}
