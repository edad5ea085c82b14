# The hosted service's origin and trusted roots. An executable links exactly one of two libraries:
#
#   service_identity        the real service
#   service_identity_local  the stand-in service, whose certificate and key are made in <build>/local-service/

set(GALVERTINE_SERVICE_ORIGIN "https://decision.galvertine.invalid" CACHE STRING "Origin of the hosted decision service")
find_file(GALVERTINE_TRUST_ROOTS
          NAMES certs/ca-certificates.crt certs/ca-bundle.crt cert.pem
          PATHS /etc/ssl /etc/pki/tls
          NO_DEFAULT_PATH REQUIRED
          DOC "PEM file of the roots that may vouch for the hosted decision service")
find_program(GALVERTINE_OPENSSL openssl REQUIRED)

function(galvertine_service_identity target origin roots_file)
  if(NOT origin MATCHES "^https://[][A-Za-z0-9.:-]+$")
    message(FATAL_ERROR "The service origin must read https://host or https://host:port, not ${origin}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${roots_file}")
  file(READ "${roots_file}" bundle)
  # Only the certificates, not the comments that some bundles have between them.
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----" certificates "${bundle}")
  if(NOT certificates)
    message(FATAL_ERROR "${roots_file} holds no certificate")
  endif()
  list(JOIN certificates "\n" trust_roots)

  configure_file("${PROJECT_SOURCE_DIR}/src/service_client/identity/identity.cpp.in" ${target}.cpp @ONLY)
  add_library(${target} STATIC "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()

# Makes ca.pem, server.pem and server.key once, and other-name.pem, which has the same key and authority but must be
# refused. The authority's key is thrown away, so it can vouch for nothing else.
function(galvertine_make_local_certificates directory host)
  if(EXISTS "${directory}/other-name.pem") # made last
    return()
  endif()
  file(WRITE "${directory}/openssl.cnf" "
[req]
distinguished_name = name
[name]
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign
[server]
subjectAltName = DNS:${host}
extendedKeyUsage = serverAuth
[other-name]
subjectAltName = DNS:other.${host}
extendedKeyUsage = serverAuth
")
  set(new_key req -config openssl.cnf -nodes -newkey rsa:2048 -sha256)
  set(options WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${GALVERTINE_OPENSSL}" ${new_key} -x509 -extensions authority -days 3650
                          -subj "/CN=Galvertine local authority" -keyout ca.key -out ca.pem ${options})
  execute_process(COMMAND "${GALVERTINE_OPENSSL}" ${new_key} -subj "/CN=${host}" -keyout server.key -out server.csr
                          ${options})
  foreach(certificate IN ITEMS server other-name)
    execute_process(COMMAND "${GALVERTINE_OPENSSL}" x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial
                            -sha256 -days 3650 -extfile openssl.cnf -extensions ${certificate} -out ${certificate}.pem
                            ${options})
  endforeach()
  file(REMOVE "${directory}/ca.key" "${directory}/ca.srl" "${directory}/server.csr" "${directory}/openssl.cnf")
endfunction()
