-- Game server: the game's TCP client talks to the demo's game-server stand-in. Once connected
-- the scene sends two chat messages, one built byte by byte in VKByteArray and one encoded
-- with pb, and lists the server's answers; the connection's state shows above them. When the
-- server closes the connection or sends what the protocol refuses, the scene says so and
-- connects again.
local layout = require("app.layout")
local assets = require("app.assets")
local pb = require("pb")

local HEAD = "demo.Head"
local CHAT = "demo.Chat"
local CLOSE_REASONS = {
    [3] = "the server closed the connection",
    [4] = "protocol error",
    [6] = "a message was refused",
    [7] = "no answer to the heartbeat",
    [13] = "closed by the client",
}
local CONNECT_FAILURES = {[2] = "could not connect", [8] = "connect timed out"}
local ERROR_COLOUR = {r = 255, g = 90, b = 90, a = 255}

local network = {}

-- One connection for the whole run: the game's connections live as long as the process, so
-- each visit of the scene takes it over with callbacks of its own.
local connection = nil

local function say(scene, text, colour)
    local label = ax.Label:createWithSystemFont(text, "DejaVu Sans", 26)
    label:setTextColor(colour or ERROR_COLOUR)
    label:setPosition(layout.width / 2, layout.height / 2)
    scene:addChild(label)
end

-- "host:port" from the environment, or nil with the reason shown and logged once.
local function serverAddress(scene)
    local n = layout.network
    local value = os.getenv(n.variable) or ""
    local host, port = value:match("^([%w%.%-]+):(%d%d?%d?%d?%d?)$")
    port = port and math.tointeger(tonumber(port))
    if host == nil or port < 1 or port > 65535 then
        local text = value == "" and "no game server: scripts/run-demo starts the demo's stand-in with python3"
                         or ("no game server: " .. n.variable .. " is not host:port: " .. value)
        release_print("[demo] network: " .. text)
        say(scene, text)
        return nil
    end
    return host, port
end

-- The message bytes: a pb head telling what the body is, then the body.
local function sendMessage(kind, seq, body)
    local head = pb.encode(HEAD, {kind = kind, seq = seq})
    local bytes = VKByteArray:GetInstance()
    bytes:ResetBuffer()
    bytes:WriteBuffer(head .. body)
    return connection:SendGameDataPb(bytes:GetBuffer(), #head, #body)
end

function network.create(ctx)
    local scene = ax.Scene:create()
    local n = layout.network
    if not assets.present(scene, {layout.label.font, n.descriptors}) then
        return scene
    end
    local host, port = serverAddress(scene)
    if host == nil then
        return scene
    end
    local loaded, problem = pb.loadfile(n.descriptors)
    if not loaded then
        release_print("[demo] network: could not load " .. n.descriptors .. ": " .. tostring(problem))
        say(scene, "could not load " .. n.descriptors)
        return scene
    end

    local state = ax.Label:createWithTTF("connecting to " .. host .. ":" .. port, layout.label.font, 28)
    state:setPosition(n.stateX, n.stateY)
    scene:addChild(state)
    local l = n.list
    local list = axui.ListView:create()
    list:setDirection(1)
    list:setContentSize({width = l.width, height = l.height})
    list:setPosition(l.x, l.y)
    list:setBackGroundColorType(1)
    list:setBackGroundColor({r = 30, g = 40, b = 60})
    scene:addChild(list)
    local function show(text)
        local item = axui.Text:create(text, layout.label.font, 22)
        list:pushBackCustomItem(item)
        list:jumpToBottom()
    end
    local function setState(text)
        state:setString(text)
    end

    -- Set when the scene goes: a callback of the connection then does nothing more.
    local gone = false
    local seq = 0
    local connects = 0
    local function later(seconds, f)
        scene:runAction(ax.Sequence:create(ax.DelayTime:create(seconds), ax.CallFunc:create(function()
            if not gone then
                f()
            end
        end)))
    end
    local function connect()
        setState("connecting to " .. host .. ":" .. port)
        if not connection:Connect(host, port) then
            -- A connect of an earlier visit is still under way: its callbacks are these now.
            release_print("[demo] network: a connect is already under way")
        end
    end

    connection = connection or VKSocketTCP.create()
    connection:SetConnectSuccessCall(function()
        if gone then
            connection:ClientClose()
            return
        end
        connects = connects + 1
        local word = connects == 1 and "connected" or "reconnected"
        setState(word .. " to " .. host .. ":" .. port)
        release_print("[demo] network " .. word)
        show(word)
        seq = seq + 1
        local text = "hello from the demo " .. seq
        if not sendMessage("TEXT", seq, text) then
            release_print("[demo] network: could not send " .. text)
        end
        seq = seq + 1
        if not sendMessage("CHAT", seq, pb.encode(CHAT, {from = "demo", text = "pb says hi " .. seq})) then
            release_print("[demo] network: could not send the pb message")
        end
    end)
    connection:SetReadMessageCall(function(headLength, bodyLength)
        if gone then
            return 0
        end
        local bytes = VKByteArray:GetInstance()
        -- Both parts come with one zero byte after them.
        local head = pb.decode(HEAD, bytes:GetPbHeadData():sub(1, headLength))
        local body = bytes:GetPbBodyData():sub(1, bodyLength)
        if head == nil then
            release_print("[demo] network: an answer with a head that is no " .. HEAD)
            return 0
        end
        if head.kind == "CHAT" then
            local chat = pb.decode(CHAT, body)
            local text = chat and (chat.from .. ": " .. chat.text) or "(not a chat line)"
            show("answer (pb): " .. text)
            release_print("[demo] network echo pb " .. text)
        else
            show("answer: " .. body)
            release_print("[demo] network echo " .. body)
        end
        return 0
    end)
    connection:SetShutDownCall(function(code)
        if gone then
            return
        end
        local why = CLOSE_REASONS[code] or ("system error " .. code)
        setState("disconnected: " .. why .. "; reconnecting")
        show("disconnected: " .. why)
        release_print(string.format("[demo] network disconnected %d %s", code, why))
        later(n.reconnectSeconds, connect)
    end)
    connection:SetConnectFailedCall(function(code)
        if gone then
            return
        end
        local why = CONNECT_FAILURES[code] or ("code " .. code)
        setState(why .. "; trying again")
        release_print(string.format("[demo] network connect failed %d %s", code, why))
        later(n.retrySeconds, connect)
    end)
    ctx.onExit(function()
        gone = true
        connection:ClientClose()
    end)
    connect()
    return scene
end

return network
