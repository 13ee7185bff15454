# Sourced by run.sh and bench.sh: kr_quiet <log> passes its input through
# to the terminal but for the notices the libraries print for their
# developers (the raster engine's "WQM: " lines, the curve model's solver
# line, the pen reader's log, the TIFF library's warnings, the offscreen
# platform's), which go to the log.
kr_quiet() {
    awk -v sink="$1" '
        function notice(l) { print l >> sink; fflush(sink) }
        /^ solverMgr->registerSolver $/ { if (blank) notice(""); blank = 0; notice($0); next }
        blank { print ""; blank = 0 }
        /^$/ { blank = 1; next }
        /^WQM: / || /^This plugin does not support / || /^QStandardPaths: / ||
        /^\[[0-9.]+ [0-9:]+\] \[[0-9]+\] (SEVERE|WARNING|INFO|DEBUG) / ||
        /^TIFF[A-Za-z]*: / || /: Not a TIFF or MDI file, bad magic number / { notice($0); next }
        { print; fflush() }
        END { if (blank) print "" }'
}
