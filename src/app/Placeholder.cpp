// keeps the logic library non-empty until its first unit lands
namespace trakvis { int logicPlaceholder() { return 0; } }
