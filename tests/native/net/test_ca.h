/*
 * Writes an extension file and runs three openssl commands, which leave a self-signed authority
 * and a server certificate in one directory. The order matters: the last command needs the
 * authority's key and certificate and the server's signing request from the two before it. A
 * command that fails ends make_ca at once.
 */
#pragma once
// A test certificate authority and a server certificate for 127.0.0.1 and localhost signed by it,
// made with openssl: <dir>/<name>-ca.pem, <name>-server.pem and <name>-server.key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

inline void make_ca(const std::filesystem::path& dir, const std::string& name) {
  auto run = [](const std::string& command) { return std::system(command.c_str()); };
  const std::string d = dir.string() + "/" + name;
  // With -nodes the keys are stored without a passphrase, so no command stops to ask for one.
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // The temporary stream closes with this statement, so the file is complete before openssl reads
  // it.
  std::ofstream(d + "-ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                   "extendedKeyUsage=serverAuth\n";
  ASSERT_EQ(run("openssl req -x509 " + ec + " -keyout " + d + "-ca.key -out " + d + "-ca.pem -days 3650 -subj '/CN=" +
                name + " test CA' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null"),
            0);
  ASSERT_EQ(run("openssl req " + ec + " -keyout " + d + "-server.key -out " + d + "-server.csr -subj /CN=localhost 2>/dev/null"), 0);
  ASSERT_EQ(run("openssl x509 -req -in " + d + "-server.csr -CA " + d + "-ca.pem -CAkey " + d + "-ca.key -CAcreateserial -out " +
                d + "-server.pem -days 3650 -extfile " + d + "-ext.cnf 2>/dev/null"),
            0);
}

}  // namespace testing_support
