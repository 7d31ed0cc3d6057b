# The spooler side of print-dialog: libcups for host_core, and the test that prints through a private
# CUPS spooler in every accounting mode and reads back what the spooler recorded.
target_include_directories(host_core PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(host_core PUBLIC ${CUPS_LIBRARY})
# The spooler's credentials are read with GnuTLS, libcups's own TLS library here: libcups tells no
# certificate's start of validity.
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
target_link_libraries(host_core PRIVATE PkgConfig::GNUTLS)
# The credentials tests make certificates of their own.
target_link_libraries(host_tests PRIVATE PkgConfig::GNUTLS)
target_compile_definitions(host_core PRIVATE HOST_DEFAULT_DOCUMENT="${HOST_EXAMPLES_DIR}/page.txt")

# Reads a job's attributes back from the spooler with Get-Job-Attributes.
add_executable(cups-job-attributes ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/job_attributes.cpp)
target_include_directories(cups-job-attributes PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(cups-job-attributes PRIVATE ${CUPS_LIBRARY})
set_target_properties(cups-job-attributes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# Lists every job the spooler holds with Get-Jobs.
add_executable(cups-jobs ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/jobs.cpp)
target_include_directories(cups-jobs PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(cups-jobs PRIVATE ${CUPS_LIBRARY})
set_target_properties(cups-jobs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# Makes a print server's credentials, issued to the names and valid in the period a test gives.
add_executable(cups-make-credentials ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/make_credentials.cpp)
target_include_directories(cups-make-credentials PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(cups-make-credentials PRIVATE PkgConfig::GNUTLS)
set_target_properties(cups-make-credentials PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_test(NAME host_cups.accounting_attributes
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/run.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-job-attributes>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR})
# 77: cupsd cannot run on this machine at all; the script says why.
set_tests_properties(host_cups.accounting_attributes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# A print server on another machine: cupsd in a network namespace of the test's own, with TLS.
# print-dialog runs there as an unprivileged user, who is shown copies of what it reads (the program,
# the libraries of its RUNPATH, the bundle beside it, the examples and the dialog's texts) wherever the
# build is. 77: the namespaces cannot be made here, or cupsd is not installed; the script says why.
add_test(NAME host_cups.remote_server
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/remote.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-jobs>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR} $<TARGET_FILE_DIR:platform> ${HOST_RESOURCES_DIR}
    $<TARGET_FILE:cups-make-credentials>)
set_tests_properties(host_cups.remote_server PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# Print servers on another machine that are wrong on purpose: credentials not to be trusted, a name
# whose other address the connection must not go on to, a password asked for over plain HTTP.
# 77: the namespaces cannot be made here, or cupsd, python3 or script is not installed.
add_test(NAME host_cups.trust
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/trust.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-jobs>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR} $<TARGET_FILE_DIR:platform> ${HOST_RESOURCES_DIR}
    $<TARGET_FILE:cups-make-credentials>)
set_tests_properties(host_cups.trust PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# Many dialogs at once against one spooler, and the spooler restarted while they run.
add_test(NAME host_cups.load
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/load.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-jobs> ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups)
set_tests_properties(host_cups.load PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# A document of 256 MiB, from a file and from a pipe, streams without the dialog's memory growing with it.
# 77: cupsd or GNU time is not installed; the script says why.
add_test(NAME host_cups.large_document
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/large_document.sh
    $<TARGET_FILE:print-dialog> ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR})
set_tests_properties(host_cups.large_document PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# A queue that asks for a password, answered at the dialog's terminal (a pty), never shown.
# 77: cupsd is not installed, or no user to authenticate as can be made here; the script says why.
add_test(NAME host_cups.password
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/password.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-job-attributes>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR})
set_tests_properties(host_cups.password PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# Lists the queues the dialog offers, as spoolerQueues gives them.
add_executable(cups-queues ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/queues.cpp)
target_link_libraries(cups-queues PRIVATE host_core)
set_target_properties(cups-queues PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The queues of a private cupsd, as the window's printer list offers them.
# 77: cupsd is not installed; the script says why.
add_test(NAME host_cups.queue_list
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/queue_list.sh $<TARGET_FILE:cups-queues>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups)
set_tests_properties(host_cups.queue_list PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The accounting agent: held jobs of another application (lp) released with the identifiers chosen in
# the dialog it runs for each, cancelled or left held; the spooler restarted under it.
# 77: cupsd is not installed; the script says why.
add_test(NAME host_cups.agent
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/agent.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-job-attributes> $<TARGET_FILE:cups-jobs>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR})
set_tests_properties(host_cups.agent PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)

# Identifiers with blanks in the spooler's page log, in the standard format and the README's
# tab-separated one, beside the job's attributes. 77: cupsd is not installed; the script says why.
add_test(NAME host_cups.page_log
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/page_log.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-job-attributes> ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups)
set_tests_properties(host_cups.page_log PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# What the printer itself receives: an IPP printer (ippeveprinter) on the loopback behind the private
# cupsd, in every accounting mode; queues that drop or demand the identifiers; and the identifiers kept
# private from another user by the project's policy lines.
# 77: cupsd, ippeveprinter or dbus-daemon is not installed, or no user can be made; the script says why.
add_test(NAME host_cups.printer_receives
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/printer.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-job-attributes>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR})
set_tests_properties(host_cups.printer_receives PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)

# A spooler behind TLS 1.3 that sends session tickets (openssl s_server on the loopback): the wake-ups
# they cause are no end of the wait. 77: openssl is not installed; the script says why.
add_test(NAME host_cups.tls_tickets
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/tls_tickets.sh
    $<TARGET_FILE:print-dialog> ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR})
set_tests_properties(host_cups.tls_tickets PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The accounting agent under load: four users made here, each with an agent, 100 jobs through a real
# IPP printer, the spooler restarted under them, a dialog killed. 77: not root, or cupsd, ippeveprinter
# or dbus-daemon is not installed; the script says why.
add_test(NAME host_cups.agent_load
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/agent_load.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:cups-jobs>
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups ${HOST_EXAMPLES_DIR} $<TARGET_FILE_DIR:platform> ${HOST_RESOURCES_DIR})
set_tests_properties(host_cups.agent_load PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 420)

# Another application nobody here wrote: a GTK 4 program printing a page through GtkPrintOperation,
# its print dialog and GTK's own CUPS print backend, built for the tests alone.
pkg_check_modules(GTK4_PRINT_CLIENT REQUIRED IMPORTED_TARGET gtk4)
add_executable(gtk-print-client ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/gtk_client.c)
target_link_libraries(gtk-print-client PRIVATE PkgConfig::GTK4_PRINT_CLIENT)
set_target_properties(gtk-print-client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The agent on a desktop: the GTK program's job, sent from GTK's print dialog, and lp's, held, each
# released from the agent's window under a private X server with the keys, reach an IPP printer with
# their identifiers and their bytes; each release a notification on a private session bus. 77: cupsd is not installed or no X server
# can start; a missing tool is a failure (scripts/setup installs them).
add_test(NAME host_cups.agent_desktop
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups/agent_desktop.sh
    $<TARGET_FILE:print-dialog> $<TARGET_FILE:gtk-print-client> ${CMAKE_CURRENT_SOURCE_DIR}/tests/cups
    ${HOST_EXAMPLES_DIR})
set_tests_properties(host_cups.agent_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240
  ENVIRONMENT "LSAN_OPTIONS=suppressions='${CMAKE_CURRENT_SOURCE_DIR}/window/tests/lsan.supp'")
