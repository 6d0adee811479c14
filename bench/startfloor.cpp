// What any start costs, for bench/onefile.sh to set beside quenara-cli's: built with STARTFLOOR_BARE, a
// program that returns at once (exec, the loader, the C and C++ runtimes); otherwise one that makes Qt's
// application object and ends (Qt Core and the libraries it maps, its locale set-up).
#ifdef STARTFLOOR_BARE

int main()
{
    return 0;
}

#else

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const QCoreApplication application(argc, argv);
    return 0;
}

#endif
