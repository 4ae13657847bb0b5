#pragma once

// One reference to a record of armature data while a reader decodes it or hands it on: when
// the decode runs out of memory, the hold drops it, so a failed decode leaves nothing of what
// it built. take() hands the reference to whoever publishes the record.

namespace axstudio
{

template <typename Data>
class DecodeHold
{
public:
    explicit DecodeHold(Data* data) : _data(data) {}
    ~DecodeHold()
    {
        if (_data != nullptr)
            _data->release();
    }
    DecodeHold(const DecodeHold&) = delete;
    DecodeHold& operator=(const DecodeHold&) = delete;
    Data* operator->() const { return _data; }
    Data& operator*() const { return *_data; }
    Data* get() const { return _data; }
    Data* take()
    {
        Data* data = _data;
        _data = nullptr;
        return data;
    }

private:
    Data* _data;
};

} // namespace axstudio
