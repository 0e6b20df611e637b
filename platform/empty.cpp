// Keeps the platform library non-empty on systems whose back ends are all optional.
