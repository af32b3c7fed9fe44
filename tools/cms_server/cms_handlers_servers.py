"""Server-list entries told at run time.

The control command "server TYPE ID [ADDRESS:PORT [ORGCODE]]" puts the
platform server ID into the server list of that type (4 device management,
16 alarm, ...), replacing an entry of the same id; without an address it takes
the entry out. ORGCODE is the organisation the server serves: a device
management server named so serves the devices of that department of the
organisation tree ("cuGetDevDms").
The lists are what "cuGetServerList" answers, so a test can start a
device-management or alarm stand-in first and then tell the central
management stand-in where it listens.
"""

from cms_wire import SERVER_LIST_NAMES


def on_server(server, words):
    if len(words) != 3:
        return False
    try:
        server_type = int(words[1])
    except ValueError:
        return False
    if server_type not in SERVER_LIST_NAMES:
        return False
    parts = words[2].split(" ")
    if len(parts) > 3 or not parts[0]:
        return False
    entries = [e for e in server.config.servers.get(server_type, []) if str(e.get("Id")) != parts[0]]
    if len(parts) >= 2:
        entry = {"Id": parts[0], "TcpListenInfo": parts[1]}
        if len(parts) == 3:
            entry["OrgCode"] = parts[2]
        entries.append(entry)
    server.config.servers[server_type] = entries
    return True


COMMANDS = {"server": on_server}
